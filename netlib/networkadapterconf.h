// KNetworkAdapterConf: the IPv4 configuration of one adapter (DHCP flag,
// addresses, masks, DNS servers, gateways) held in memory and read from the
// adapter's TCP/IP parameters under HKEY_LOCAL_MACHINE. The two back-ends
// derive from it and differ only in Apply: KNetworkAdapterRegConf writes the
// registry values back, KNetworkAdapterNetshConf runs netsh command lines.
//
// The adapter is named by its service name (its braced GUID text). Its
// parameters live at SYSTEM\CurrentControlSet\Services\<first IpConfig
// entry>, where IpConfig is a value of the adapter's subkey under
// SYSTEM\CurrentControlSet\Services\Tcpip\Parameters\Adapters.
//
// Lists are comma-separated texts; the empty text is the empty list. Values
// are read into, and multi-strings built in, a buffer of kValueBufferSize
// bytes: a value larger than that is not read (its field stays unchanged).
//
// Access: finding the interface key and Read only read (KEY_READ), so they
// work for a standard user.
#ifndef TALLYVAR_NETLIB_NETWORKADAPTERCONF_H_
#define TALLYVAR_NETLIB_NETWORKADAPTERCONF_H_

#include "foundation/kstring.h"

// The operations both back-end interfaces share, in their order.
class INetworkAdapterConf {
 public:
  // The adapter name; "" when none.
  virtual const char* GetAdapterName() = 0;
  virtual void SetAdapterName(const char* name) = 0;
  // Loads the configuration. preferDhcpValues non-zero: when DHCP is on, take
  // the lease values (DhcpIPAddress...) rather than the static ones.
  // 0: empty name, or the interface key cannot be located. 1 otherwise, also
  // when the interface key or its EnableDHCP cannot be read (then nothing
  // changes). Each value that cannot be read leaves its field unchanged.
  virtual int Read(int preferDhcpValues) = 0;
  // Puts the configuration into effect; 1 on success, 0 on failure (each
  // back-end says how).
  virtual int Apply() = 0;
  virtual int IsDhcp() = 0;
  // Non-zero: DHCP on, addresses and masks become "0.0.0.0", DNS, gateways
  // and contexts empty. Zero: DHCP off, the lists stay as they are.
  virtual void SetDhcp(int flag) = 0;
  virtual const char* GetAddresses() = 0;
  virtual void SetAddresses(const char* list) = 0;
  virtual const char* GetMasks() = 0;
  virtual void SetMasks(const char* list) = 0;
  virtual const char* GetDnsServers() = 0;
  virtual void SetDnsServers(const char* list) = 0;
  virtual const char* GetGateways() = 0;
  virtual void SetGateways(const char* list) = 0;
  // Destroys the object.
  virtual void Release() = 0;

 protected:
  ~INetworkAdapterConf() = default;
};

class KNetworkAdapterConf : public virtual INetworkAdapterConf {
 public:
  // Size of the value and multi-string buffer, in bytes.
  static constexpr unsigned kValueBufferSize = 1024;
  // Registry key names are at most 255 characters; a longer adapter name can
  // name no key, and Read and Apply return 0 for it.
  static constexpr unsigned kMaxAdapterName = 255;

  // The entries of `multi` up to its first empty entry, joined with ','.
  // Null or empty multi-string: empty. `multi` must end in an empty entry.
  virtual void ListFromMultiString(KString& out, const char* multi);
  // Bytes of `multi`: each entry with its NUL, plus the closing NUL; 0 for a
  // null or empty multi-string.
  virtual unsigned MultiStringSize(const char* multi);
  // Writes the multi-string image of `list` (its non-empty ','-separated
  // tokens, each with a NUL, then one more NUL; two NULs for the empty list)
  // into buffer[0 .. capacity - 1]. Returns buffer, or null with nothing
  // written when buffer is null or the image needs more than capacity bytes.
  virtual char* MultiStringFromList(const KString& list, char* buffer, unsigned capacity);
  virtual ~KNetworkAdapterConf();

  const char* GetAdapterName() override;
  void SetAdapterName(const char* name) override;
  int Read(int preferDhcpValues) override;
  int IsDhcp() override;
  void SetDhcp(int flag) override;
  const char* GetAddresses() override;
  void SetAddresses(const char* list) override;
  const char* GetMasks() override;
  void SetMasks(const char* list) override;
  const char* GetDnsServers() override;
  void SetDnsServers(const char* list) override;
  const char* GetGateways() override;
  void SetGateways(const char* list) override;
  void Release() override;

  virtual KString& AdapterName();
  virtual KString& AddressList();
  virtual void SetAddressList(const KString& list);
  virtual KString& MaskList();
  virtual void SetMaskList(const KString& list);
  virtual KString& DnsList();
  virtual void SetDnsList(const KString& list);
  virtual KString& GatewayList();
  virtual void SetGatewayList(const KString& list);
  // The text of "NTEContextList" as last read; never written back.
  const KString& ContextList() const { return contextList_; }

 protected:
  explicit KNetworkAdapterConf(const KString& adapterName);

  // The interface key path relative to HKLM, e.g.
  // "SYSTEM\CurrentControlSet\Services\Tcpip\Parameters\Interfaces\{...}".
  // False when the adapter is not listed (case matters), its subkey cannot be
  // opened, it has no IpConfig or IpConfig has no entry.
  bool LocateInterfaceKey(KString* path);
  bool dhcp() const { return dhcp_; }

 private:
  KNetworkAdapterConf(const KNetworkAdapterConf&) = delete;
  KNetworkAdapterConf& operator=(const KNetworkAdapterConf&) = delete;

  KString adapterName_;
  bool dhcp_ = false;
  KString addressList_;
  KString maskList_;
  KString dnsList_;
  KString gatewayList_;
  KString contextList_;
};

#endif  // TALLYVAR_NETLIB_NETWORKADAPTERCONF_H_
