#include "netlib/networkadapterregconf.h"

#include <windows.h>

#include "win32/registrykey.h"

KNetworkAdapterRegConf::KNetworkAdapterRegConf(const KString& adapterName) : KNetworkAdapterConf(adapterName) {}

KNetworkAdapterRegConf::~KNetworkAdapterRegConf() = default;

std::vector<KNetworkAdapterRegConf::ValueWrite> KNetworkAdapterRegConf::PlanWrites() {
  std::vector<ValueWrite> writes;
  const DWORD enableDhcp = dhcp() ? 1 : 0;
  writes.push_back({"EnableDHCP", REG_DWORD, std::string(reinterpret_cast<const char*>(&enableDhcp), sizeof enableDhcp),
                    true, false});
  char image[kValueBufferSize];
  // A list whose image does not fit is refused: Read could not read it back.
  auto list = [&](const char* name, const KString& list) {
    const bool fits = MultiStringFromList(list, image, sizeof image) != nullptr;
    writes.push_back({name, REG_MULTI_SZ, fits ? std::string(image, MultiStringSize(image)) : std::string(), fits, false});
  };
  list("IPAddress", AddressList());
  list("SubnetMask", MaskList());
  const KString& dns = DnsList();
  const bool dnsFits = static_cast<unsigned>(dns.Length()) + 1 <= kValueBufferSize;
  writes.push_back({"NameServer", REG_SZ, dnsFits ? std::string(dns.CStr(), dns.Length() + 1) : std::string(), dnsFits,
                    false});
  list("DefaultGateway", GatewayList());
  list("DefaultGatewayMetric", dhcp() ? KString() : KString("0"));
  if (dhcp()) {
    list("DhcpIPAddress", KString("0.0.0.0"));
    list("DhcpSubnetMask", KString("255.0.0.0"));
  } else {
    writes.push_back({"DhcpIPAddress", REG_NONE, std::string(), true, true});
    writes.push_back({"DhcpSubnetMask", REG_NONE, std::string(), true, true});
  }
  return writes;
}

bool KNetworkAdapterRegConf::GetInterfaceKeyPath(KString* path) {
  return !AdapterName().IsEmpty() && LocateInterfaceKey(path);
}

int KNetworkAdapterRegConf::Apply() {
  KString path;
  if (!GetInterfaceKeyPath(&path)) return 0;
  KRegistryKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, path.CStr(), KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY) != ERROR_SUCCESS)
    return 0;
  const std::vector<ValueWrite> writes = PlanWrites();
  auto write = [&](const ValueWrite& w) {
    return w.fits && RegSetValueExA(key.Get(), w.name, 0, w.type, reinterpret_cast<const BYTE*>(w.data.data()),
                                    static_cast<DWORD>(w.data.size())) == ERROR_SUCCESS;
  };
  // Nothing else is written when EnableDHCP cannot be.
  if (!write(writes[0])) return 0;
  int result = 1;
  for (size_t i = 1; i < writes.size(); ++i) {
    if (writes[i].remove)
      RegDeleteValueA(key.Get(), writes[i].name);  // absent values are as good as deleted ones
    else if (!write(writes[i]))
      result = 0;
  }
  return result;
}
