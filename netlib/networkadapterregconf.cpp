#include "netlib/networkadapterregconf.h"

#include <windows.h>

#include "win32/registrykey.h"

KNetworkAdapterRegConf::KNetworkAdapterRegConf(const KString& adapterName) : KNetworkAdapterConf(adapterName) {}

KNetworkAdapterRegConf::~KNetworkAdapterRegConf() = default;

int KNetworkAdapterRegConf::Apply() {
  if (AdapterName().IsEmpty()) return 0;
  KString path;
  if (!LocateInterfaceKey(&path)) return 0;
  KRegistryKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, path.CStr(), KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY) != ERROR_SUCCESS)
    return 0;
  const DWORD enableDhcp = dhcp() ? 1 : 0;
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
  if (!writeList("IPAddress", AddressList())) result = 0;
  if (!writeList("SubnetMask", MaskList())) result = 0;
  if (!writeText("NameServer", DnsList())) result = 0;
  if (!writeList("DefaultGateway", GatewayList())) result = 0;
  if (!writeList("DefaultGatewayMetric", dhcp() ? KString() : KString("0"))) result = 0;
  if (dhcp()) {
    if (!writeList("DhcpIPAddress", KString("0.0.0.0"))) result = 0;
    if (!writeList("DhcpSubnetMask", KString("255.0.0.0"))) result = 0;
  } else {
    // Absent values are as good as deleted ones.
    RegDeleteValueA(key.Get(), "DhcpIPAddress");
    RegDeleteValueA(key.Get(), "DhcpSubnetMask");
  }
  return result;
}
