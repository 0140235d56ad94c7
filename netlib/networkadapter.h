// KNetworkAdapter: one network interface as the platform's adapter table
// reports it (name, description, interface index and type, hardware address,
// IPv4 addresses with masks, gateways, DNS servers, DHCP and WINS), plus what
// this library adds: each address's position in the interface's registry
// list, the PCI location number the manager stamps on it, and the extra
// addresses this object added to the interface (deleted again when the
// object goes).
//
// An adapter the platform reports with no usable address (only 0.0.0.0, or
// none) takes its addresses, DNS servers and gateways from the registry.
//
// Texts are never null unless said; texts returned stay owned by the adapter.
#ifndef TALLYVAR_NETLIB_NETWORKADAPTER_H_
#define TALLYVAR_NETLIB_NETWORKADAPTER_H_

#include <winsock2.h>
#include <iphlpapi.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/kidoublelist.h"
#include "foundation/kstring.h"
#include "netlib/ipaddress.h"

// The read side of an adapter, plus its extra addresses. Not an owning handle:
// adapters belong to their manager.
class INetworkAdapter {
 public:
  // The platform's adapter name, a braced GUID text.
  virtual const char* GetName() = 0;
  virtual const char* GetDescription() = 0;
  // Interface index.
  virtual unsigned GetIndex() = 0;
  // Display text of the given type code ("Ethernet" for 6, "Unknown" for
  // codes not in the table); not of this adapter's own type.
  virtual const char* GetTypeName(unsigned type) = 0;
  // Interface type code (6 Ethernet, 24 loopback, 71 wireless...).
  virtual unsigned GetType() = 0;
  // Meaningful hardware-address bytes, 0 to 8.
  virtual unsigned GetAddressLength() = 0;
  // The 8 stored hardware-address bytes (unused ones zero).
  virtual const unsigned char* GetHardwareAddress() = 0;
  // "00 1A 2B 3C 4D 5E": the meaningful bytes in upper-case hex, one space
  // between; "" for length 0. Valid until the next call.
  virtual const char* GetHardwareAddressText() = 0;
  // DHCP lease times as the platform record gives them (32-bit time values).
  virtual uint32_t GetLeaseObtained() = 0;
  virtual uint32_t GetLeaseExpires() = 0;
  virtual unsigned GetIPAddressCount() = 0;
  // Null when i >= GetIPAddressCount().
  virtual const char* GetIPAddressText(unsigned i) = 0;
  virtual const char* GetIPMaskText(unsigned i) = 0;
  virtual const char* GetIPBroadcastText(unsigned i) = 0;
  // Index of the first address whose text equals `address` (case matters);
  // -1 when absent or null.
  virtual int FindIPAddress(const char* address) = 0;
  virtual unsigned GetDNSServerCount() = 0;
  // Null when i >= GetDNSServerCount().
  virtual const char* GetDNSServer(unsigned i) = 0;
  virtual unsigned GetGatewayCount() = 0;
  // Null when i >= GetGatewayCount().
  virtual const char* GetGateway(unsigned i) = 0;
  virtual int IsDHCPEnabled() = 0;
  virtual const char* GetDHCPServer() = 0;
  virtual int HasWINS() = 0;
  virtual const char* GetPrimaryWINSServer() = 0;
  virtual const char* GetSecondaryWINSServer() = 0;
  // Adds an address to the interface and remembers it: 1, else 0.
  virtual int AddAlternateAddress(const char* address, const char* mask) = 0;
  // Deletes one address that this object added: true when one went.
  virtual bool RemoveAlternateAddress(const char* address, const char* mask) = 0;
  // Deletes every address this object added: true when a deletion succeeded.
  virtual bool RemoveAllAlternateAddresses() = 0;
  // 1 when the interface is administratively up and connected, else 0.
  virtual int IsConnected() = 0;
  // 1-based position of address i in the registry list; 0 when not listed
  // or i >= GetIPAddressCount().
  virtual int GetIPRegistryPosition(unsigned i) = 0;

 protected:
  ~INetworkAdapter() = default;
};

// Where an adapter's PCI location comes from when it is first asked for:
// the manager that built the adapter.
class IPciLocationSource {
 public:
  // Stores the PCI location on every adapter still waiting for one from
  // this source.
  virtual void ResolvePciLocations() = 0;

 protected:
  ~IPciLocationSource() = default;
};

class KNetworkAdapter : public INetworkAdapter {
 public:
  // One extra address this adapter object added; the platform's context
  // number deletes it again.
  class KAdditionalIPAddr {
   public:
    KString address;
    KString mask;
    unsigned long context = 0;
    unsigned long instance = 0;
  };

  // Hardware-address bytes held; a longer length in a platform record is cut
  // to this.
  static constexpr unsigned kHardwareAddressSize = 8;

  // Built from one record of the adapter table at 0-based table position
  // `position`; null gives an empty adapter. Only the record itself is read,
  // never its Next chain.
  KNetworkAdapter(const IP_ADAPTER_INFO* record, int position);
  KNetworkAdapter(const KNetworkAdapter&) = delete;
  KNetworkAdapter& operator=(const KNetworkAdapter&) = delete;

  const char* GetName() override;
  const char* GetDescription() override;
  unsigned GetIndex() override;
  const char* GetTypeName(unsigned type) override;
  unsigned GetType() override;
  unsigned GetAddressLength() override;
  const unsigned char* GetHardwareAddress() override;
  const char* GetHardwareAddressText() override;
  uint32_t GetLeaseObtained() override;
  uint32_t GetLeaseExpires() override;
  unsigned GetIPAddressCount() override;
  const char* GetIPAddressText(unsigned i) override;
  const char* GetIPMaskText(unsigned i) override;
  const char* GetIPBroadcastText(unsigned i) override;
  int FindIPAddress(const char* address) override;
  unsigned GetDNSServerCount() override;
  const char* GetDNSServer(unsigned i) override;
  unsigned GetGatewayCount() override;
  const char* GetGateway(unsigned i) override;
  int IsDHCPEnabled() override;
  const char* GetDHCPServer() override;
  int HasWINS() override;
  const char* GetPrimaryWINSServer() override;
  const char* GetSecondaryWINSServer() override;
  int AddAlternateAddress(const char* address, const char* mask) override;
  bool RemoveAlternateAddress(const char* address, const char* mask) override;
  bool RemoveAllAlternateAddresses() override;
  int IsConnected() override;
  int GetIPRegistryPosition(unsigned i) override;

  // Rebuilds the addresses from this interface's record in a fresh read of
  // the adapter table: true when the record was found. Not found, or the
  // table unreadable: false, addresses unchanged. Either way, with no
  // non-zero address left the registry's addresses are loaded.
  virtual bool RefreshAddresses();
  // 1-based position of `address` in the interface's registry address list
  // (DhcpIPAddress when EnableDHCP is non-zero, else IPAddress), under
  // ...\Tcpip\Parameters\Interfaces\<name>. 0 when null, the name is empty,
  // or any key or value is missing or unreadable. Read-only access.
  virtual int FindRegistryPosition(const char* address);
  // True when some address parses to non-zero.
  virtual bool HasNonZeroAddress();
  // 1 when the ','-separated list holds a token that is not "0.0.0.0".
  virtual int ListHasAddress(KString* list);
  // Replaces addresses, DNS servers and gateways by the registry's
  // configuration (lease values preferred when DHCP is on): 1. When that
  // cannot be read, all three lists stay empty: 0.
  virtual int LoadFromRegistry();
  // "0x0000000A" -> 10: exactly ten characters, the last eight as four hex
  // pairs, most significant first; a pair that is not two hex digits counts
  // 0. Null or another length: 0.
  virtual uint32_t ParseContext(const char* text);
  // Deletes the extra addresses this object added (no refresh).
  virtual ~KNetworkAdapter();
  // Stores the location; a source set before is no longer asked.
  virtual void SetPciLocation(int location);
  // -1 when no PCI location was found. With a source set, asks it first.
  virtual int GetPciLocation();
  // The location is left to `source` until it is first asked for (null: the
  // stored value stands). The source must outlive the adapter or be unset.
  void SetPciLocationSource(IPciLocationSource* source);
  IPciLocationSource* GetPciLocationSource() const;
  // 0-based position in the platform's table when this object was built.
  virtual int GetPosition();

  // Replaces addresses, DNS servers and gateways by the ','-separated lists:
  // addresses, masks and contexts are taken in step (a missing mask is "",
  // a missing context 0). 0 with all three lists empty when the address or
  // mask list is empty; else 1.
  int ApplyConfiguration(const KString& addresses, const KString& masks, const KString& dnsServers,
                         const KString& gateways, const KString& contexts);

 private:
  // Addresses, DNS servers and gateways all emptied.
  void ClearConfiguration();
  // Replaces the addresses by those of the record's address chain.
  void SetAddressesFrom(const IP_ADDR_STRING* chain);
  void ReadDnsServers();
  // With no non-zero address, the registry's configuration.
  void LoadFromRegistryIfUnaddressed();

  KString name_;
  KString description_;
  unsigned index_ = 0;
  unsigned type_ = 0;
  unsigned addressLength_ = 0;
  unsigned char hardwareAddress_[kHardwareAddressSize] = {};
  KString hardwareAddressText_;
  int pciLocation_ = -1;
  IPciLocationSource* pciLocationSource_ = nullptr;
  uint32_t leaseObtained_ = 0;
  uint32_t leaseExpires_ = 0;
  std::vector<std::unique_ptr<KIPAddress>> ipAddresses_;
  std::vector<KString> dnsServers_;
  std::vector<KString> gateways_;
  bool dhcpEnabled_ = false;
  KString dhcpServer_;
  bool winsInUse_ = false;
  KString primaryWinsServer_;
  KString secondaryWinsServer_;
  // Not thread-safe: only the removals lock it, around their whole walk.
  KIDoubleList<KAdditionalIPAddr> alternates_{false, nullptr};
  int position_ = 0;
  bool destroying_ = false;
};

#endif  // TALLYVAR_NETLIB_NETWORKADAPTER_H_
