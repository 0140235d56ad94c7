// tallyvar ipconfig: shows an adapter's IPv4 settings as the configuration
// back-ends read them from the registry, or applies new ones through netsh
// command lines (default) or the registry. --dry-run prints the command
// lines or registry values instead and changes nothing.
//
// Every address, mask, gateway and DNS text is normalized (leading zeros
// removed, so 010 means ten, not octal eight) and validated before anything
// is run; a bad one is named on standard error and nothing changes. Texts
// read from the registry are printed escaped, never raw.
//
// Exit codes: 0 shown or applied; 1 usage error; 2 a bad address text;
// 3 the adapter is unknown, has no connection name (netsh), or applying
// failed.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/lineescape.h"
#include "cli/windows_commands.h"
#include "foundation/kstringparser.h"
#include "netlib/ipaddrvalidator.h"
#include "netlib/networkadaptermanager.h"
#include "netlib/networkadapternetshconf.h"
#include "netlib/networkadapterregconf.h"

namespace {

const int kUsageError = 1;
const int kBadAddress = 2;
const int kFailed = 3;

const char kUsage[] =
    "usage: tallyvar ipconfig ADAPTER\n"
    "       tallyvar ipconfig ADAPTER --dhcp | --address A/MASK[,A/MASK...]\n"
    "                [--gateway G[,G...]] [--dns D[,D...]] [--via registry|netsh] [--dry-run]\n"
    "  ADAPTER is the adapter's name (its braced GUID) or its interface index,\n"
    "  as 'tallyvar adapters' lists them. Without a setting, prints the IPv4\n"
    "  settings as the configuration back-ends read them. With one, applies it\n"
    "  through netsh (default) or the registry; --dry-run prints the netsh\n"
    "  command lines or the registry values instead and changes nothing.\n"
    "  Addresses are normalized (leading zeros removed) and checked first.\n"
    "  Exit codes: 0 done; 1 usage error; 2 a bad address; 3 the adapter is\n"
    "  unknown or has no connection name, or applying failed.\n";

// Unicast host addresses (classes A to C, no loopback) and their masks.
constexpr uint32_t kHostRules =
    IIPAddrValidator::AllowClassA | IIPAddrValidator::AllowClassB | IIPAddrValidator::AllowClassC;
constexpr uint32_t kMaskRules = kHostRules | IIPAddrValidator::ValidateMask;

struct Settings {
  bool dhcp = false;
  const char* addresses = nullptr;
  const char* gateways = nullptr;
  const char* dns = nullptr;
  const char* via = "netsh";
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

// The adapter name for ADAPTER: a braced GUID as given, or the name of the
// adapter with that interface index. Empty when there is none.
std::string ResolveAdapter(const char* adapter) {
  if (IsBracedGuid(adapter)) return adapter;
  const size_t length = std::strlen(adapter);
  if (length == 0 || length > 9 || std::strspn(adapter, "0123456789") != length) return "";
  const unsigned index = static_cast<unsigned>(std::stoul(adapter));
  KNetworkAdapterManager manager;
  if (!manager.Refresh()) return "";
  for (unsigned i = 0; i < manager.GetCount(); ++i)
    if (manager.GetAdapter(i)->GetIndex() == index) return manager.GetAdapter(i)->GetName();
  return "";
}

void PrintBad(const char* what, const std::string& token) {
  std::fprintf(stderr, "tallyvar ipconfig: bad %s \"%s\"; nothing was changed\n", what,
               EscapeText(token, EscapeAs::kValue).c_str());
}

// Normalizes and checks `token` under `rules`; appends it to `list`.
bool AddChecked(const std::string& token, uint32_t rules, const char* what, std::string* list) {
  KIPAddrValidator validator;
  if (!validator.IsWellFormed(token.c_str())) {
    PrintBad(what, token);
    return false;
  }
  std::string text = token;
  validator.Normalize(&text[0]);
  text.resize(std::strlen(text.c_str()));
  if (!validator.Validate(text.c_str(), rules)) {
    PrintBad(what, token);
    return false;
  }
  if (!list->empty()) list->push_back(',');
  list->append(text);
  return true;
}

// Splits a ','-list of the command line; empty entries are refused.
bool Split(const char* list, std::vector<std::string>* tokens) {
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

// Fills the configuration from the settings. kBadAddress on a bad text.
int Configure(const Settings& settings, KNetworkAdapterConf& conf) {
  if (settings.dhcp) {
    conf.SetDhcp(1);
    return 0;
  }
  std::vector<std::string> entries, gateways, servers;
  if (!Split(settings.addresses, &entries)) return PrintBad("address", settings.addresses), kBadAddress;
  std::string addresses, masks, gatewayList, dnsList;
  for (const std::string& entry : entries) {
    const size_t slash = entry.find('/');
    if (slash == std::string::npos) return PrintBad("address (A/MASK)", entry), kBadAddress;
    if (!AddChecked(entry.substr(0, slash), kHostRules, "address", &addresses) ||
        !AddChecked(entry.substr(slash + 1), kMaskRules, "mask", &masks))
      return kBadAddress;
  }
  if (settings.gateways) {
    if (!Split(settings.gateways, &gateways)) return PrintBad("gateway", settings.gateways), kBadAddress;
    for (const std::string& g : gateways)
      if (!AddChecked(g, kHostRules, "gateway", &gatewayList)) return kBadAddress;
  }
  if (settings.dns) {
    if (!Split(settings.dns, &servers)) return PrintBad("DNS server", settings.dns), kBadAddress;
    for (const std::string& d : servers)
      if (!AddChecked(d, kHostRules, "DNS server", &dnsList)) return kBadAddress;
  }
  conf.SetDhcp(0);
  conf.SetAddresses(addresses.c_str());
  conf.SetMasks(masks.c_str());
  conf.SetGateways(gatewayList.c_str());
  conf.SetDnsServers(dnsList.c_str());
  return 0;
}

void PrintList(const char* label, const char* list) {
  KStringParser parser(list);
  KIDoubleList<char>* tokens = parser.Parse(',');
  const char* token = tokens ? tokens->First() : nullptr;
  if (!token) std::printf("%-12s (none)\n", label);
  for (bool first = true; token; token = tokens->Next(), first = false)
    std::printf("%-12s %s\n", first ? label : "", EscapeText(token, EscapeAs::kValue).c_str());
}

int Show(const std::string& name) {
  KNetworkAdapterNetshConf conf{KString(name.c_str())};
  if (!conf.Read(1)) {
    std::fprintf(stderr, "tallyvar ipconfig: the adapter %s has no TCP/IP settings in the registry\n", name.c_str());
    return kFailed;
  }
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

int ApplyViaRegistry(const std::string& name, const Settings& settings) {
  KNetworkAdapterRegConf conf{KString(name.c_str())};
  if (const int rc = Configure(settings, conf)) return rc;
  KString path;
  if (!conf.GetInterfaceKeyPath(&path)) {
    std::fprintf(stderr, "tallyvar ipconfig: the adapter %s has no TCP/IP settings in the registry\n", name.c_str());
    return kFailed;
  }
  if (settings.dryRun) {
    std::printf("HKLM\\%s\n", path.CStr());
    for (const KNetworkAdapterRegConf::ValueWrite& write : conf.PlanWrites())
      std::printf("  %-21s %s\n", write.name, Describe(write).c_str());
    return 0;
  }
  if (!conf.Apply()) {
    std::fputs("tallyvar ipconfig: writing the registry values failed\n", stderr);
    return kFailed;
  }
  return 0;
}

int ApplyViaNetsh(const std::string& name, const Settings& settings) {
  KNetworkAdapterNetshConf conf{KString(name.c_str())};
  if (const int rc = Configure(settings, conf)) return rc;
  std::vector<KString> commands;
  if (!conf.BuildCommands(&commands)) {
    std::fprintf(stderr,
                 "tallyvar ipconfig: the adapter %s has no usable connection name; nothing was run\n",
                 name.c_str());
    return kFailed;
  }
  if (settings.dryRun) {
    for (const KString& command : commands) std::printf("%s\n", EscapeText(command.CStr(), EscapeAs::kValue).c_str());
    return 0;
  }
  if (!conf.Apply()) {
    std::fputs("tallyvar ipconfig: a netsh command failed; the commands before it keep their effect\n", stderr);
    return kFailed;
  }
  return 0;
}

int Usage(const char* message) {
  std::fprintf(stderr, "tallyvar ipconfig: %s\n%s", message, kUsage);
  return kUsageError;
}

}  // namespace

int RunIpconfig(int argc, char** argv) {
  const char* adapter = nullptr;
  Settings settings;
  bool changes = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    auto value = [&](const char* option, const char** out) {
      const size_t length = std::strlen(option);
      if (std::strcmp(arg, option) == 0) {
        if (i + 1 >= argc) return -1;
        *out = argv[++i];
        return 1;
      }
      if (std::strncmp(arg, option, length) == 0 && arg[length] == '=') {
        *out = arg + length + 1;
        return 1;
      }
      return 0;
    };
    int taken = 0;
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (std::strcmp(arg, "--dhcp") == 0) {
      settings.dhcp = changes = true;
    } else if (std::strcmp(arg, "--dry-run") == 0) {
      settings.dryRun = true;
    } else if ((taken = value("--address", &settings.addresses)) != 0 ||
               (taken = value("--gateway", &settings.gateways)) != 0 ||
               (taken = value("--dns", &settings.dns)) != 0) {
      if (taken < 0) return Usage("an option needs a value");
      changes = true;
    } else if ((taken = value("--via", &settings.via)) != 0) {
      if (taken < 0) return Usage("--via needs registry or netsh");
    } else if (arg[0] == '-') {
      return Usage("unknown option");
    } else if (adapter) {
      return Usage("one ADAPTER only");
    } else {
      adapter = arg;
    }
  }
  if (!adapter) return Usage("ADAPTER is missing");
  const bool viaNetsh = std::strcmp(settings.via, "netsh") == 0;
  if (!viaNetsh && std::strcmp(settings.via, "registry") != 0) return Usage("--via takes registry or netsh");
  if (settings.dhcp && (settings.addresses || settings.gateways || settings.dns))
    return Usage("--dhcp takes no addresses");
  if (changes && !settings.dhcp && !settings.addresses) return Usage("--address is needed for a static setting");
  if (!changes && settings.dryRun) return Usage("--dry-run needs --dhcp or --address");

  const std::string name = ResolveAdapter(adapter);
  if (name.empty()) {
    std::fputs("tallyvar ipconfig: no such adapter (give its braced GUID or its interface index)\n", stderr);
    return kFailed;
  }
  const int rc = !changes ? Show(name) : viaNetsh ? ApplyViaNetsh(name, settings) : ApplyViaRegistry(name, settings);
  std::fflush(stdout);
  return rc;
}
