#include "netlib/networkadapterregconf.h"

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

KNetworkAdapterRegConf::KNetworkAdapterRegConf(const KString& adapterName) : adapterName_(adapterName) {}

KNetworkAdapterRegConf::~KNetworkAdapterRegConf() = default;

void KNetworkAdapterRegConf::ListFromMultiString(KString& out, const char* multi) {
  out.Clear();
  if (!multi) return;
  for (const char* entry = multi; *entry; entry += std::strlen(entry) + 1) {
    if (!out.IsEmpty()) out.Append(',');
    out.Append(entry);
  }
}

unsigned KNetworkAdapterRegConf::MultiStringSize(const char* multi) {
  if (!multi || !*multi) return 0;
  unsigned size = 0;
  for (const char* entry = multi; *entry;) {
    const unsigned length = static_cast<unsigned>(std::strlen(entry)) + 1;
    size += length;
    entry += length;
  }
  return size + 1;
}

char* KNetworkAdapterRegConf::MultiStringFromList(const KString& list, char* buffer, unsigned capacity) {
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

const char* KNetworkAdapterRegConf::GetAdapterName() { return adapterName_.CStr(); }
void KNetworkAdapterRegConf::SetAdapterName(const char* name) { adapterName_.Assign(name); }

bool KNetworkAdapterRegConf::LocateInterfaceKey(KString* path) {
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

int KNetworkAdapterRegConf::Read(int preferDhcpValues) {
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

int KNetworkAdapterRegConf::Apply() {
  if (adapterName_.IsEmpty()) return 0;
  KString path;
  if (!LocateInterfaceKey(&path)) return 0;
  KRegistryKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, path.CStr(), KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY) != ERROR_SUCCESS)
    return 0;
  const DWORD enableDhcp = dhcp_ ? 1 : 0;
  if (RegSetValueExA(key.Get(), "EnableDHCP", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enableDhcp),
                     sizeof enableDhcp) != ERROR_SUCCESS)
    return 0;

  char image[kValueBufferSize];
  // A list whose image does not fit is refused: Read could not read it back.
  auto writeList = [&](const char* name, const KString& list) {
    if (!MultiStringFromList(list, image, sizeof image)) return false;
    return RegSetValueExA(key.Get(), name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(image),
                          MultiStringSize(image)) == ERROR_SUCCESS;
  };
  auto writeText = [&](const char* name, const KString& text) {
    const DWORD size = static_cast<DWORD>(text.Length()) + 1;
    if (size > kValueBufferSize) return false;
    return RegSetValueExA(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.CStr()), size) ==
           ERROR_SUCCESS;
  };

  int result = 1;
  if (!writeList("IPAddress", addressList_)) result = 0;
  if (!writeList("SubnetMask", maskList_)) result = 0;
  if (!writeText("NameServer", dnsList_)) result = 0;
  if (!writeList("DefaultGateway", gatewayList_)) result = 0;
  if (!writeList("DefaultGatewayMetric", dhcp_ ? KString() : KString("0"))) result = 0;
  if (dhcp_) {
    if (!writeList("DhcpIPAddress", KString("0.0.0.0"))) result = 0;
    if (!writeList("DhcpSubnetMask", KString("255.0.0.0"))) result = 0;
  } else {
    // Absent values are as good as deleted ones.
    RegDeleteValueA(key.Get(), "DhcpIPAddress");
    RegDeleteValueA(key.Get(), "DhcpSubnetMask");
  }
  return result;
}

int KNetworkAdapterRegConf::IsDhcp() { return dhcp_ ? 1 : 0; }

void KNetworkAdapterRegConf::SetDhcp(int flag) {
  dhcp_ = flag != 0;
  if (!dhcp_) return;
  addressList_.Assign("0.0.0.0");
  maskList_.Assign("0.0.0.0");
  dnsList_.Clear();
  gatewayList_.Clear();
  contextList_.Clear();
}

const char* KNetworkAdapterRegConf::GetAddresses() { return addressList_.CStr(); }
void KNetworkAdapterRegConf::SetAddresses(const char* list) { addressList_.Assign(list); }
const char* KNetworkAdapterRegConf::GetMasks() { return maskList_.CStr(); }
void KNetworkAdapterRegConf::SetMasks(const char* list) { maskList_.Assign(list); }
const char* KNetworkAdapterRegConf::GetDnsServers() { return dnsList_.CStr(); }
void KNetworkAdapterRegConf::SetDnsServers(const char* list) { dnsList_.Assign(list); }
const char* KNetworkAdapterRegConf::GetGateways() { return gatewayList_.CStr(); }
void KNetworkAdapterRegConf::SetGateways(const char* list) { gatewayList_.Assign(list); }
void KNetworkAdapterRegConf::Release() { delete this; }

KString& KNetworkAdapterRegConf::AdapterName() { return adapterName_; }
KString& KNetworkAdapterRegConf::AddressList() { return addressList_; }
void KNetworkAdapterRegConf::SetAddressList(const KString& list) { addressList_ = list; }
KString& KNetworkAdapterRegConf::MaskList() { return maskList_; }
void KNetworkAdapterRegConf::SetMaskList(const KString& list) { maskList_ = list; }
KString& KNetworkAdapterRegConf::DnsList() { return dnsList_; }
void KNetworkAdapterRegConf::SetDnsList(const KString& list) { dnsList_ = list; }
KString& KNetworkAdapterRegConf::GatewayList() { return gatewayList_; }
void KNetworkAdapterRegConf::SetGatewayList(const KString& list) { gatewayList_ = list; }
