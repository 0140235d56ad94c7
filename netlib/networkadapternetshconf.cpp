#include "netlib/networkadapternetshconf.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "netlib/commalist.h"
#include "netlib/ipaddrvalidator.h"
#include "netlib/netshprogram.h"
#include "netlib/processlauncher.h"
#include "win32/registrykey.h"

namespace {

const char kConnectionsKey[] = "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}";
const char kConnectionSubkey[] = "\\Connection";
const char kConnectionNameValue[] = "Name";

const char kShowConfigHead[] = "netsh interface ip show config ";
const char kSetAddressHead[] = "netsh interface ip set address ";
const char kSetDnsHead[] = "netsh interface ip set dns ";
const char kAddAddressHead[] = "netsh interface ip add address ";
const char kAddDnsHead[] = "netsh interface ip add dns ";
const char kDhcpTail[] = " dhcp";
const char kStaticAfterConnection[] = " static ";
const char kStaticSeparator[] = " ";
const char kAddrBefore[] = " addr=";
const char kMaskBefore[] = " mask=";
const char kGatewayBefore[] = " gateway=";
const char kFirstDnsAfterConnection[] = " static addr=";

// While a command runs, its output is drained at once when there was some,
// else after this pause; a pipe holds only a few kilobytes, and a child
// whose pipe is full waits until the parent reads.
constexpr DWORD kDrainPauseMs = 10;

// head + '"' + connection + '"'.
KString Quoted(const char* head, const KString& connection) {
  KString line(head);
  line += '"';
  line += connection;
  line += '"';
  return line;
}

// Appends what the pipe holds now to `output`; true when there was any.
bool Drain(KProcessLauncher& launcher, std::string& output) {
  bool any = false;
  std::unique_ptr<char[]> bytes;
  DWORD count = 0;
  while (launcher.ReadOutput(&bytes, &count)) {
    output.append(bytes.get(), count);
    any = true;
  }
  return any;
}

// A connection name is placed between double quotes: it may hold neither a
// quote nor a control character, which would end or split the argument, nor
// end in a backslash, which would escape the closing quote.
bool IsSafeConnectionName(const KString& name) {
  for (const char* c = name.CStr(); *c; ++c) {
    const unsigned char u = static_cast<unsigned char>(*c);
    if (u == '"' || u < 0x20 || u == 0x7F) return false;
  }
  return name.IsEmpty() || name.CStr()[name.Length() - 1] != '\\';
}

bool AllWellFormed(const KString& list) {
  KIPAddrValidator validator;
  const CommaList tokens(list);
  for (size_t i = 0; i < tokens.Size(); ++i)
    if (!validator.IsWellFormed(tokens.At(i))) return false;
  return true;
}

}  // namespace

KNetworkAdapterNetshConf::KNetworkAdapterNetshConf(const KString& adapterName) : KNetworkAdapterConf(adapterName) {}

KNetworkAdapterNetshConf::~KNetworkAdapterNetshConf() = default;

KString& KNetworkAdapterNetshConf::RunCommand(const KString& commandLine, KString& out) {
  out.Clear();
  KString program;
  GetNetshProgram(program);
  if (program.IsEmpty()) return out;
  KProcessLauncher launcher;
  launcher.SetCommandLine(commandLine.CStr(), false);
  launcher.SetShowWindow(SW_HIDE);
  launcher.SetApplication(program.CStr());
  // Without the pipe the command still runs; its output is then empty.
  launcher.RedirectOutput();
  if (launcher.Start(0, true) != KProcessLauncher::kOk) return out;

  // Wait up to kCommandWaitMs in all, draining the pipe meanwhile so that a
  // long output cannot hold the command up until the time runs out.
  std::string output;
  const ULONGLONG deadline = GetTickCount64() + kCommandWaitMs;
  for (;;) {
    const bool drained = Drain(launcher, output);
    const ULONGLONG now = GetTickCount64();
    const DWORD pause = drained || now >= deadline ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(kDrainPauseMs, deadline - now));
    if (launcher.WaitForExit(pause) != KProcessLauncher::kTimedOut) break;
    if (GetTickCount64() >= deadline) break;
  }
  Drain(launcher, output);
  if (!output.empty()) {
    output.pop_back();
    out.Assign(output.c_str());
  }
  return out;
}

bool KNetworkAdapterNetshConf::IsCommandOutputOk(const KString& output) {
  return output.IsEmpty() || (output.Length() == 1 && output.CStr()[0] == '\r');
}

KString& KNetworkAdapterNetshConf::GetConnectionName(KString& out) {
  out.Clear();
  if (AdapterName().IsEmpty() || AdapterName().Length() > static_cast<int>(kMaxAdapterName)) return out;
  KString path(kConnectionsKey);
  path += '\\';
  path += AdapterName();
  path += kConnectionSubkey;
  KRegistryKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, path.CStr(), KEY_READ) != ERROR_SUCCESS) return out;
  char name[kValueBufferSize + kRegistryGuardBytes];
  if (key.QueryValue(kConnectionNameValue, name, sizeof name) == ERROR_SUCCESS) out.Assign(name);
  return out;
}

KString& KNetworkAdapterNetshConf::ShowConfig(KString& out) {
  KString connection;
  GetConnectionName(connection);
  if (connection.IsEmpty() || !IsSafeConnectionName(connection)) {
    out.Clear();
    return out;
  }
  return RunCommand(Quoted(kShowConfigHead, connection), out);
}

int KNetworkAdapterNetshConf::GetAddressEntry(unsigned position, KString& address, KString& mask, KString& gateway) {
  const char* a = CommaList(AddressList()).At(position);
  const char* m = CommaList(MaskList()).At(position);
  if (!a || !m) return 0;
  const char* g = CommaList(GatewayList()).At(position);
  address.Assign(a);
  mask.Assign(m);
  gateway.Assign(g ? g : "");
  return 1;
}

int KNetworkAdapterNetshConf::GetDnsEntry(unsigned position, KString& server) {
  const char* token = CommaList(DnsList()).At(position);
  if (!token) return 0;
  server.Assign(token);
  return 1;
}

bool KNetworkAdapterNetshConf::TokensAreSafe() {
  return AllWellFormed(AddressList()) && AllWellFormed(MaskList()) && AllWellFormed(GatewayList()) &&
         AllWellFormed(DnsList());
}

const char* KNetworkAdapterNetshConf::Refusal() {
  if (AdapterName().IsEmpty()) return "no adapter is named";
  KString connection;
  GetConnectionName(connection);
  if (connection.IsEmpty()) return "the adapter has no connection name for netsh";
  if (!IsSafeConnectionName(connection))
    return "the adapter's connection name holds a quote or a control character, or ends in a backslash, "
           "so netsh cannot be given it";
  if (IsDhcp()) return nullptr;
  if (AddressList().IsEmpty() || MaskList().IsEmpty()) return "a static configuration needs addresses and masks";
  if (!TokensAreSafe()) return "an address, mask, gateway or DNS text is not a dotted quad";
  const size_t addresses = CommaList(AddressList()).Size(), masks = CommaList(MaskList()).Size();
  if (addresses != masks) return "netsh pairs each address with one mask, and the counts differ";
  if (CommaList(GatewayList()).Size() > addresses)
    return "netsh sets one gateway with each address, and there are more gateways than addresses";
  return nullptr;
}

int KNetworkAdapterNetshConf::BuildCommands(std::vector<KString>* commands) {
  commands->clear();
  if (AdapterName().IsEmpty()) return 0;
  KString connection;
  GetConnectionName(connection);
  if (connection.IsEmpty() || !IsSafeConnectionName(connection)) return 0;

  if (IsDhcp()) {
    commands->push_back(Quoted(kSetAddressHead, connection) + kDhcpTail);
    commands->push_back(Quoted(kSetDnsHead, connection) + kDhcpTail);
    return 1;
  }
  if (AddressList().IsEmpty() || MaskList().IsEmpty()) return 0;
  if (!TokensAreSafe()) return 0;
  // The lists are walked once, in step, as GetAddressEntry and GetDnsEntry
  // pair them.
  const CommaList addresses(AddressList()), masks(MaskList()), gateways(GatewayList()), servers(DnsList());
  if (!addresses.At(0) || !masks.At(0)) return 1;
  for (size_t i = 0; addresses.At(i) && masks.At(i); ++i) {
    const char* address = addresses.At(i);
    const char* mask = masks.At(i);
    const char* gateway = gateways.At(i);
    KString line;
    if (i == 0) {
      line = Quoted(kSetAddressHead, connection) + kStaticAfterConnection + address + kStaticSeparator + mask;
      if (gateway) line += KString(kStaticSeparator) + gateway;
    } else {
      line = Quoted(kAddAddressHead, connection) + kAddrBefore + address + kMaskBefore + mask;
      if (gateway) line += KString(kGatewayBefore) + gateway;
    }
    commands->push_back(line);
  }
  for (size_t i = 0; i < servers.Size(); ++i) {
    if (i == 0)
      commands->push_back(Quoted(kSetDnsHead, connection) + kFirstDnsAfterConnection + servers.At(i));
    else
      commands->push_back(Quoted(kAddDnsHead, connection) + kAddrBefore + servers.At(i));
  }
  return 1;
}

int KNetworkAdapterNetshConf::Apply() {
  std::vector<KString> commands;
  if (!BuildCommands(&commands)) return 0;
  KString output;
  for (const KString& command : commands)
    if (!IsCommandOutputOk(RunCommand(command, output))) return 0;
  return 1;
}
