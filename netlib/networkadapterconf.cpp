#include "netlib/networkadapterconf.h"

#include <windows.h>

#include <cstring>

#include "foundation/kstringparser.h"
#include "win32/registrykey.h"

namespace {

const char kAdaptersKey[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Adapters";
const char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services";
// Subkey names are at most 255 characters; the buffer leaves ample room.
constexpr DWORD kSubkeyNameSize = 1024;

// The value names Read takes, static or (DHCP on and preferred) the lease.
struct ValueNames {
  const char* address;
  const char* mask;
  const char* dns;
  const char* gateway;
};
constexpr ValueNames kStaticNames = {"IPAddress", "SubnetMask", "NameServer", "DefaultGateway"};
constexpr ValueNames kLeaseNames = {"DhcpIPAddress", "DhcpSubnetMask", "DhcpNameServer", "DhcpDefaultGateway"};

}  // namespace

KNetworkAdapterConf::KNetworkAdapterConf(const KString& adapterName) : adapterName_(adapterName) {}

KNetworkAdapterConf::~KNetworkAdapterConf() = default;

void KNetworkAdapterConf::ListFromMultiString(KString& out, const char* multi) {
  out.Clear();
  if (!multi) return;
  for (const char* entry = multi; *entry; entry += std::strlen(entry) + 1) {
    if (!out.IsEmpty()) out.Append(',');
    out.Append(entry);
  }
}

unsigned KNetworkAdapterConf::MultiStringSize(const char* multi) {
  if (!multi || !*multi) return 0;
  unsigned size = 0;
  for (const char* entry = multi; *entry;) {
    const unsigned length = static_cast<unsigned>(std::strlen(entry)) + 1;
    size += length;
    entry += length;
  }
  return size + 1;
}

char* KNetworkAdapterConf::MultiStringFromList(const KString& list, char* buffer, unsigned capacity) {
  if (!buffer) return nullptr;
  KStringParser parser(list.CStr());
  KIDoubleList<char>* tokens = parser.Parse(',');
  // The image: every token with its NUL, then the closing NUL; with no token
  // the two NULs of the empty multi-string.
  unsigned needed = 1;
  unsigned count = 0;
  if (tokens) {
    for (char* token = tokens->First(); token; token = tokens->Next()) {
      needed += static_cast<unsigned>(std::strlen(token)) + 1;
      ++count;
    }
  }
  if (count == 0) needed = 2;
  if (needed > capacity) return nullptr;
  if (count == 0) {
    buffer[0] = buffer[1] = 0;
    return buffer;
  }
  char* at = buffer;
  for (char* token = tokens->First(); token; token = tokens->Next()) {
    const size_t size = std::strlen(token) + 1;
    std::memcpy(at, token, size);
    at += size;
  }
  *at = 0;
  return buffer;
}

const char* KNetworkAdapterConf::GetAdapterName() { return adapterName_.CStr(); }
void KNetworkAdapterConf::SetAdapterName(const char* name) { adapterName_.Assign(name); }

bool KNetworkAdapterConf::LocateInterfaceKey(KString* path) {
  if (adapterName_.Length() > static_cast<int>(kMaxAdapterName)) return false;
  KRegistryKey adapters;
  if (adapters.Open(HKEY_LOCAL_MACHINE, kAdaptersKey, KEY_READ) != ERROR_SUCCESS) return false;
  char name[kSubkeyNameSize];
  for (DWORD index = 0; adapters.EnumSubkey(index, name, sizeof name) == ERROR_SUCCESS; ++index) {
    if (std::strcmp(adapterName_.CStr(), name) != 0) continue;
    // The first equal name decides, whatever follows. Only read here.
    KRegistryKey adapter;
    if (adapter.Open(adapters.Get(), name, KEY_READ) != ERROR_SUCCESS) return false;
    char value[kValueBufferSize + kRegistryGuardBytes];
    if (adapter.QueryValue("IpConfig", value, sizeof value) != ERROR_SUCCESS) return false;
    // IpConfig is a multi-string; its first entry is the text split here.
    KStringParser parser(value);
    KIDoubleList<char>* tokens = parser.Parse(',');
    const char* first = tokens ? tokens->First() : nullptr;
    if (!first) return false;
    path->Format("%s\\%s", kServicesKey, first);
    return true;
  }
  return false;
}

int KNetworkAdapterConf::Read(int preferDhcpValues) {
  if (adapterName_.IsEmpty()) return 0;
  KString path;
  if (!LocateInterfaceKey(&path)) return 0;
  KRegistryKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, path.CStr(), KEY_READ) != ERROR_SUCCESS) return 1;
  DWORD enableDhcp = 0;
  if (key.QueryDword("EnableDHCP", &enableDhcp) != ERROR_SUCCESS) return 1;
  dhcp_ = enableDhcp != 0;
  const ValueNames& names = dhcp_ && preferDhcpValues != 0 ? kLeaseNames : kStaticNames;

  // QueryValue clears the buffer and keeps two NULs behind the data, so a
  // REG_SZ (as lease values may be) converts to its own text only, never to
  // entries left over from the previous value.
  char value[kValueBufferSize + kRegistryGuardBytes];
  if (key.QueryValue(names.address, value, sizeof value) == ERROR_SUCCESS) ListFromMultiString(addressList_, value);
  if (key.QueryValue(names.mask, value, sizeof value) == ERROR_SUCCESS) ListFromMultiString(maskList_, value);
  if (key.QueryValue(names.dns, value, sizeof value) == ERROR_SUCCESS) dnsList_.Assign(value);
  if (key.QueryValue(names.gateway, value, sizeof value) == ERROR_SUCCESS) ListFromMultiString(gatewayList_, value);
  if (key.QueryValue("NTEContextList", value, sizeof value) == ERROR_SUCCESS) contextList_.Assign(value);
  return 1;
}

int KNetworkAdapterConf::IsDhcp() { return dhcp_ ? 1 : 0; }

void KNetworkAdapterConf::SetDhcp(int flag) {
  dhcp_ = flag != 0;
  if (!dhcp_) return;
  addressList_.Assign("0.0.0.0");
  maskList_.Assign("0.0.0.0");
  dnsList_.Clear();
  gatewayList_.Clear();
  contextList_.Clear();
}

const char* KNetworkAdapterConf::GetAddresses() { return addressList_.CStr(); }
void KNetworkAdapterConf::SetAddresses(const char* list) { addressList_.Assign(list); }
const char* KNetworkAdapterConf::GetMasks() { return maskList_.CStr(); }
void KNetworkAdapterConf::SetMasks(const char* list) { maskList_.Assign(list); }
const char* KNetworkAdapterConf::GetDnsServers() { return dnsList_.CStr(); }
void KNetworkAdapterConf::SetDnsServers(const char* list) { dnsList_.Assign(list); }
const char* KNetworkAdapterConf::GetGateways() { return gatewayList_.CStr(); }
void KNetworkAdapterConf::SetGateways(const char* list) { gatewayList_.Assign(list); }
void KNetworkAdapterConf::Release() { delete this; }

KString& KNetworkAdapterConf::AdapterName() { return adapterName_; }
KString& KNetworkAdapterConf::AddressList() { return addressList_; }
void KNetworkAdapterConf::SetAddressList(const KString& list) { addressList_ = list; }
KString& KNetworkAdapterConf::MaskList() { return maskList_; }
void KNetworkAdapterConf::SetMaskList(const KString& list) { maskList_ = list; }
KString& KNetworkAdapterConf::DnsList() { return dnsList_; }
void KNetworkAdapterConf::SetDnsList(const KString& list) { dnsList_ = list; }
KString& KNetworkAdapterConf::GatewayList() { return gatewayList_; }
void KNetworkAdapterConf::SetGatewayList(const KString& list) { gatewayList_ = list; }
