// KNetworkAdapterRegConf: the adapter configuration back-end that applies by
// writing the adapter's TCP/IP parameters in the registry. Reading, the lists
// and the fields are KNetworkAdapterConf's.
//
// A list whose registry image would not fit in kValueBufferSize bytes is not
// written (Apply reports 0), so everything Apply stores can be read back.
// Only Apply asks for write access.
#ifndef TALLYVAR_NETLIB_NETWORKADAPTERREGCONF_H_
#define TALLYVAR_NETLIB_NETWORKADAPTERREGCONF_H_

#include <windows.h>

#include <string>
#include <vector>

#include "netlib/networkadapterconf.h"

// Apply writes the configuration. 0: empty name, no interface key, the key
// cannot be opened for writing, or EnableDHCP cannot be written (then
// nothing else is written). Otherwise every value is attempted and the
// result is 0 when any of them failed (including a list too large to
// store), else 1.
class INetworkAdapterRegConf : public virtual INetworkAdapterConf {
 protected:
  ~INetworkAdapterRegConf() = default;
};

class KNetworkAdapterRegConf : public KNetworkAdapterConf, public virtual INetworkAdapterRegConf {
 public:
  explicit KNetworkAdapterRegConf(const KString& adapterName);
  ~KNetworkAdapterRegConf() override;

  int Apply() override;

  // One value Apply writes or removes, in Apply's order.
  struct ValueWrite {
    const char* name;
    DWORD type;        // REG_DWORD, REG_SZ or REG_MULTI_SZ
    std::string data;  // the bytes written
    bool fits;         // false: too large to store, Apply refuses it
    bool remove;       // the value is deleted instead
  };
  // What Apply writes, without writing: EnableDHCP first, then the rest.
  std::vector<ValueWrite> PlanWrites();
  // The interface key Apply writes, relative to HKEY_LOCAL_MACHINE; false
  // when there is none (then Read and Apply return 0).
  bool GetInterfaceKeyPath(KString* path);
};

#endif  // TALLYVAR_NETLIB_NETWORKADAPTERREGCONF_H_
