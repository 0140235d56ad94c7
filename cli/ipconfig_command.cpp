// tallyvar ipconfig: shows an adapter's IPv4 settings as the configuration
// back-ends read them from the registry, or applies new ones through netsh
// command lines (default) or the registry. --dry-run prints the command
// lines or registry values instead and changes nothing.
//
// Every address, mask, gateway and DNS text is normalized (leading zeros
// removed, so 010 means ten, not octal eight) and validated before anything
// is run; a bad one is named on standard error and nothing changes. Texts
// read from the registry are printed escaped, never raw. A configuration
// that the chosen back-end cannot apply whole (netsh pairs one gateway with
// each address; a connection name it cannot be given) is refused before
// anything runs.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/lineescape.h"
#include "cli/subcommand.h"
#include "foundation/kstringparser.h"
#include "netlib/ipaddrvalidator.h"
#include "netlib/networkadaptermanager.h"
#include "netlib/networkadapternetshconf.h"
#include "netlib/networkadapterregconf.h"

namespace {

// Unicast host addresses (classes A to C, no loopback) and their masks.
constexpr uint32_t kHostRules =
    IIPAddrValidator::AllowClassA | IIPAddrValidator::AllowClassB | IIPAddrValidator::AllowClassC;
constexpr uint32_t kMaskRules = kHostRules | IIPAddrValidator::ValidateMask;

struct Settings {
  std::string adapter;
  bool dhcp = false;
  std::string addresses, gateways, dns;
  bool hasAddresses = false, hasGateways = false, hasDns = false;
  std::string via = "netsh";
  bool dryRun = false;
};

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "{8-4-4-4-12}" hex digits: the only adapter names the system writes.
bool IsBracedGuid(const char* text) {
  static const char kPattern[] = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
  for (size_t i = 0; i < sizeof kPattern - 1; ++i) {
    if (!text[i]) return false;
    if (kPattern[i] == 'x' ? !IsHex(text[i]) : text[i] != kPattern[i]) return false;
  }
  return text[sizeof kPattern - 1] == '\0';
}

bool SameLetters(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

// The adapter name for ADAPTER, by any name 'tallyvar adapters' shows for
// it: its interface index, its braced GUID (any case), or its description.
// A braced GUID that the adapter table does not list still names an adapter
// whose TCP/IP settings are in the registry. Empty when there is none.
std::string ResolveAdapter(const char* adapter) {
  const size_t length = std::strlen(adapter);
  const bool isIndex = length > 0 && length <= 9 && std::strspn(adapter, "0123456789") == length;
  const unsigned index = isIndex ? static_cast<unsigned>(std::stoul(adapter)) : 0;
  KNetworkAdapterManager manager;
  if (manager.Refresh()) {
    for (unsigned i = 0; i < manager.GetCount(); ++i) {
      INetworkAdapter* listed = manager.GetAdapter(i);
      if (isIndex ? listed->GetIndex() == index : SameLetters(listed->GetName(), adapter)) return listed->GetName();
    }
    if (!isIndex && !IsBracedGuid(adapter))
      for (unsigned i = 0; i < manager.GetCount(); ++i)
        if (std::strcmp(manager.GetAdapter(i)->GetDescription(), adapter) == 0) return manager.GetAdapter(i)->GetName();
  }
  if (IsBracedGuid(adapter)) {
    KNetworkAdapterRegConf conf{KString(adapter)};
    KString path;
    if (conf.GetInterfaceKeyPath(&path)) return adapter;
  }
  return "";
}

int NoSettings(CommandContext& context, const std::string& name) {
  return context.Fail(kExitNoSettings,
                      "the adapter " + name + " has no IPv4 settings: the registry holds no TCP/IP key for it");
}

int BadAddress(CommandContext& context, const char* what, const std::string& token) {
  return context.Fail(kExitBadAddress,
                      std::string("bad ") + what + " \"" + EscapeText(token, EscapeAs::kMessage) + "\"; nothing was changed");
}

// Normalizes and checks `token` under `rules`; appends it to `list`. False
// for a bad text.
bool AddChecked(const std::string& token, uint32_t rules, std::string* list) {
  KIPAddrValidator validator;
  std::string text;
  if (!validator.NormalizedCopy(token.c_str(), &text) || !validator.Validate(text.c_str(), rules))
    return false;
  if (!list->empty()) list->push_back(',');
  list->append(text);
  return true;
}

// Splits a ','-list of the command line; empty entries are refused.
bool Split(const std::string& list, std::vector<std::string>* tokens) {
  std::string text(list);
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    tokens->push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (tokens->back().empty()) return false;
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// Fills the configuration from the settings. kExitBadAddress, the text
// named, on a bad text.
int Configure(const Settings& settings, KNetworkAdapterConf& conf, CommandContext& context) {
  if (settings.dhcp) {
    conf.SetDhcp(1);
    return kExitOk;
  }
  std::vector<std::string> entries, gateways, servers;
  if (!Split(settings.addresses, &entries)) return BadAddress(context, "address", settings.addresses);
  std::string addresses, masks, gatewayList, dnsList;
  for (const std::string& entry : entries) {
    const size_t slash = entry.find('/');
    if (slash == std::string::npos) return BadAddress(context, "address (A/MASK)", entry);
    if (!AddChecked(entry.substr(0, slash), kHostRules, &addresses))
      return BadAddress(context, "address", entry.substr(0, slash));
    if (!AddChecked(entry.substr(slash + 1), kMaskRules, &masks))
      return BadAddress(context, "mask", entry.substr(slash + 1));
  }
  if (settings.hasGateways) {
    if (!Split(settings.gateways, &gateways)) return BadAddress(context, "gateway", settings.gateways);
    for (const std::string& g : gateways)
      if (!AddChecked(g, kHostRules, &gatewayList)) return BadAddress(context, "gateway", g);
  }
  if (settings.hasDns) {
    if (!Split(settings.dns, &servers)) return BadAddress(context, "DNS server", settings.dns);
    for (const std::string& d : servers)
      if (!AddChecked(d, kHostRules, &dnsList)) return BadAddress(context, "DNS server", d);
  }
  conf.SetDhcp(0);
  conf.SetAddresses(addresses.c_str());
  conf.SetMasks(masks.c_str());
  conf.SetGateways(gatewayList.c_str());
  conf.SetDnsServers(dnsList.c_str());
  return kExitOk;
}

void PrintList(const char* label, const char* list) {
  KStringParser parser(list);
  KIDoubleList<char>* tokens = parser.Parse(',');
  const char* token = tokens ? tokens->First() : nullptr;
  if (!token) std::printf("%-12s (none)\n", label);
  for (bool first = true; token; token = tokens->Next(), first = false)
    std::printf("%-12s %s\n", first ? label : "", EscapeText(token, EscapeAs::kValue).c_str());
}

int Show(const std::string& name, CommandContext& context) {
  KNetworkAdapterNetshConf conf{KString(name.c_str())};
  if (!conf.Read(1)) return NoSettings(context, name);
  KString connection;
  conf.GetConnectionName(connection);
  std::printf("%-12s %s\n", "adapter:", name.c_str());
  std::printf("%-12s %s\n", "connection:",
              connection.IsEmpty() ? "(none)" : EscapeText(connection.CStr(), EscapeAs::kValue).c_str());
  std::printf("%-12s %s\n", "dhcp:", conf.IsDhcp() ? "on" : "off");
  // Addresses and masks pair by position, as applying pairs them.
  KStringParser addressParser(conf.GetAddresses());
  KStringParser maskParser(conf.GetMasks());
  KIDoubleList<char>* addresses = addressParser.Parse(',');
  KIDoubleList<char>* masks = maskParser.Parse(',');
  const char* address = addresses ? addresses->First() : nullptr;
  const char* mask = masks ? masks->First() : nullptr;
  if (!address) std::printf("%-12s (none)\n", "address:");
  for (bool first = true; address; first = false) {
    std::printf("%-12s %s mask %s\n", first ? "address:" : "", EscapeText(address, EscapeAs::kValue).c_str(),
                mask ? EscapeText(mask, EscapeAs::kValue).c_str() : "(none)");
    address = addresses->Next();
    mask = mask ? masks->Next() : nullptr;
  }
  PrintList("gateway:", conf.GetGateways());
  PrintList("dns:", conf.GetDnsServers());
  return 0;
}

std::string Describe(const KNetworkAdapterRegConf::ValueWrite& write) {
  if (write.remove) return "(deleted)";
  if (!write.fits) return "(too large: refused)";
  if (write.type == REG_DWORD) {
    DWORD value = 0;
    std::memcpy(&value, write.data.data(), sizeof value);
    return "REG_DWORD " + std::to_string(value);
  }
  if (write.type == REG_SZ) return "REG_SZ \"" + EscapeText(write.data.c_str(), EscapeAs::kValue) + "\"";
  std::string text = "REG_MULTI_SZ";
  for (const char* entry = write.data.c_str(); *entry; entry += std::strlen(entry) + 1)
    text += " \"" + EscapeText(entry, EscapeAs::kValue) + "\"";
  return text;
}

int ApplyViaRegistry(const std::string& name, const Settings& settings, CommandContext& context) {
  KNetworkAdapterRegConf conf{KString(name.c_str())};
  if (const int rc = Configure(settings, conf, context)) return rc;
  KString path;
  const bool located = conf.GetInterfaceKeyPath(&path);
  // The plan is printed whenever the request is valid; where it could not
  // be written follows it.
  if (settings.dryRun) {
    std::printf("%s%s\n", located ? "HKLM\\" : "", located ? path.CStr() : "(the adapter's TCP/IP key)");
    for (const KNetworkAdapterRegConf::ValueWrite& write : conf.PlanWrites())
      std::printf("  %-21s %s\n", write.name, Describe(write).c_str());
  }
  if (!located) return NoSettings(context, name);
  if (settings.dryRun) return kExitOk;
  if (!conf.Apply()) return context.Fail(kExitApplyFailed, "writing the registry values failed");
  return kExitOk;
}

// The netsh back-end as planned: an adapter without a connection name has
// "<connection name>" in its place, so that a dry run shows the command
// lines of any valid request. (A name netsh cannot be given safely stays,
// and is refused: no line could show it.)
class PlannedNetshConf : public KNetworkAdapterNetshConf {
 public:
  using KNetworkAdapterNetshConf::KNetworkAdapterNetshConf;
  KString& GetConnectionName(KString& out) override {
    KNetworkAdapterNetshConf::GetConnectionName(out);
    if (out.IsEmpty()) out.Assign("<connection name>");
    return out;
  }
};

int ApplyViaNetsh(const std::string& name, const Settings& settings, CommandContext& context) {
  KNetworkAdapterNetshConf conf{KString(name.c_str())};
  PlannedNetshConf planned{KString(name.c_str())};
  if (const int rc = Configure(settings, conf, context)) return rc;
  Configure(settings, planned, context);
  // What the request itself cannot have (more gateways than addresses)
  // first, then what this adapter lacks.
  if (const char* refusal = planned.Refusal())
    return context.Fail(kExitBadConfiguration, std::string(refusal) + "; nothing was run");
  std::vector<KString> commands;
  if (!planned.BuildCommands(&commands))
    return context.Fail(kExitBadConfiguration, "netsh cannot apply this configuration; nothing was run");
  if (settings.dryRun) {
    // The command lines exactly as they would run: every text in them was
    // checked to hold no quote and no control character.
    for (const KString& command : commands) std::printf("%s\n", command.CStr());
  }
  if (const char* refusal = conf.Refusal())
    return context.Fail(kExitBadConfiguration, std::string(refusal) + "; nothing was run");
  if (settings.dryRun) return kExitOk;
  if (!conf.Apply())
    return context.Fail(kExitApplyFailed, "a netsh command failed; the commands before it keep their effect");
  return kExitOk;
}

int Ipconfig(const Settings& settings, CommandContext& context) {
  const bool changes = settings.dhcp || settings.hasAddresses || settings.hasGateways || settings.hasDns;
  const bool viaNetsh = settings.via == "netsh";
  if (!viaNetsh && settings.via != "registry") return context.Usage("--via takes registry or netsh");
  if (settings.dhcp && (settings.hasAddresses || settings.hasGateways || settings.hasDns))
    return context.Usage("--dhcp takes no addresses");
  if (changes && !settings.dhcp && !settings.hasAddresses)
    return context.Usage("--address is needed for a static setting");
  if (!changes && settings.dryRun) return context.Usage("--dry-run needs --dhcp or --address");

  const std::string name = ResolveAdapter(settings.adapter.c_str());
  if (name.empty())
    return context.Fail(kExitUnknownAdapter,
                        "no such adapter: " + EscapeText(settings.adapter, EscapeAs::kMessage) +
                            " (give its interface index, braced GUID or description)");
  const int rc = !changes   ? Show(name, context)
                 : viaNetsh ? ApplyViaNetsh(name, settings, context)
                            : ApplyViaRegistry(name, settings, context);
  std::fflush(stdout);
  return rc;
}

}  // namespace

void DeclareIpconfig(CommandDeclaration& command) {
  auto settings = std::make_shared<Settings>();
  command.Summary("show or set an adapter's IPv4 settings");
  command.Describe(
      "Without a setting, prints the adapter's IPv4 settings as the configuration\n"
      "back-ends read them. With one, applies it through netsh (default) or the\n"
      "registry; --dry-run prints the netsh command lines or the registry values\n"
      "instead and changes nothing (for a valid request always, ending with the\n"
      "code a real run would end with). Addresses are normalized (leading zeros\n"
      "removed) and checked first. netsh sets one gateway with each address, so\n"
      "through netsh a configuration with more gateways than addresses is refused.\n");
  command.Operand("ADAPTER", &settings->adapter,
                  "the adapter's interface index, name (its braced GUID, any case)\n"
                  "or description, as 'tallyvar adapters' lists them");
  command.Flag("--dhcp", &settings->dhcp, "take the settings from DHCP");
  command.Option("--address", &settings->addresses, "A/MASK[,A/MASK...]", "static addresses, each with its mask",
                 &settings->hasAddresses);
  command.Option("--gateway", &settings->gateways, "G[,G...]", "default gateways", &settings->hasGateways);
  command.Option("--dns", &settings->dns, "D[,D...]", "DNS servers", &settings->hasDns);
  command.Option("--via", &settings->via, "registry|netsh", "the back-end that applies (default netsh)");
  command.Flag("--dry-run", &settings->dryRun, "print what would be applied and change nothing");
  command.ExitCodes({kExitBadAddress, kExitUnknownAdapter, kExitBadConfiguration, kExitApplyFailed,
                     kExitNoSettings});
  command.Example("tallyvar ipconfig 3");
  command.Example("tallyvar ipconfig 3 --address 10.0.0.5/255.255.255.0 --gateway 10.0.0.1 --dry-run");
  command.Runs([settings](CommandContext& context) { return Ipconfig(*settings, context); });
}
