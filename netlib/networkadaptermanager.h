// KNetworkAdapterManager: the host's network adapters as the platform's
// adapter table lists them, one KNetworkAdapter per table record, stamped
// with PCI location numbers, ordered by a chosen key and searchable by
// position, interface index, address and subnet.
//
// PCI locations are resolved when first needed (an adapter's
// GetPciLocation, or a sort by PCI location), not by Refresh: finding them
// reads the device tree and runs the management query, which the adapter
// table's other users need not wait for.
//
// The manager is seen through three interfaces, which are the same object:
// releasing any of them destroys it. Adapters returned stay valid until the
// next Refresh, Clear or the manager's destruction.
#ifndef TALLYVAR_NETLIB_NETWORKADAPTERMANAGER_H_
#define TALLYVAR_NETLIB_NETWORKADAPTERMANAGER_H_

#include <memory>
#include <vector>

#include "netlib/networkadapter.h"

// Sort keys of Sort: 1 interface index, 2 description (case-insensitive),
// 3 type code, 4 PCI location (adapters without one last); 0 and any other
// value the platform's table order.
enum KAdapterSortKey : unsigned {
  kSortByPosition = 0,
  kSortByIndex = 1,
  kSortByDescription = 2,
  kSortByType = 3,
  kSortByPciLocation = 4,
};

class INetworkAdapterManager {
 public:
  // Rebuilds the list from the adapter table: 1 when the table was read,
  // else 0 with the list empty.
  virtual int Refresh() = 0;
  virtual void Sort(unsigned key) = 0;
  virtual unsigned GetCount() = 0;
  // Null when i >= GetCount().
  virtual INetworkAdapter* GetAdapter(unsigned i) = 0;
  // The first adapter with an address in the same subnet as `address`: the
  // directed broadcasts of both, under `mask` when given and non-empty, else
  // under the adapter address's own mask, are equal. Null when `address` is
  // null or nothing matches.
  virtual INetworkAdapter* FindAdapterForAddress(const char* address, const char* mask) = 0;
  // Adds `address` with its last number replaced by `host` (192.168.1.10 and
  // host 20 give 192.168.1.20) through AddAlternateAddress. 0 when `address`
  // or `mask` is null, `address` has no '.', or the new address would be
  // longer than kMaxAddressText. *out (when out is given) receives on success
  // a new array holding the new address (release with delete[]), else null.
  virtual int AddAlternateAddressInSubnet(INetworkAdapter* adapter, const char* address, const char* mask,
                                          unsigned char host, char** out) = 0;
  // Adds the address to `adapter`, or with a null adapter to the first
  // connected one. 1 when added, else 0.
  virtual int AddAlternateAddress(INetworkAdapter* adapter, const char* address, const char* mask) = 0;
  // Deletes the addresses added through `adapter`, or through every adapter
  // for null. 1.
  virtual int RemoveAlternateAddresses(INetworkAdapter* adapter) = 0;
  // The mask (broadcast) text of the first adapter address equal to
  // `address`; null when none or null.
  virtual const char* GetMaskForAddress(const char* address) = 0;
  virtual const char* GetBroadcastForAddress(const char* address) = 0;
  // The first adapter, in list order, with this interface index; null when
  // none.
  virtual INetworkAdapter* FindAdapterByIndex(unsigned index) = 0;
  // The first adapter holding `address`, whose mask at that address equals
  // `mask` when a mask is given (case matters). Null when none or null.
  virtual INetworkAdapter* FindAdapterByAddress(const char* address, const char* mask) = 0;
  // Copies the hardware-address override configured for `adapter` (the
  // "NetworkAddress" value of its network class key; "" when not set) to
  // `out`, which holds kNetworkAddressSize characters: 1. 0 when `adapter` is
  // null or has no network class key. Reads only.
  virtual int GetNetworkAddress(INetworkAdapter* adapter, char* out) = 0;
  // "255.0.0.0", "255.255.0.0" or "255.255.255.0" after the address's first
  // number (below 128, below 192, else; also for texts that do not parse).
  // Null for null or 0.0.0.0.
  virtual const char* GetClassfulMask(const char* address) = 0;
  // Destroys the manager.
  virtual void Release() = 0;

 protected:
  ~INetworkAdapterManager() = default;
};

class INetworkAdapterManager2 {
 public:
  virtual int Refresh() = 0;
  virtual void Sort(unsigned key) = 0;
  virtual unsigned GetCount() = 0;
  virtual INetworkAdapter* GetAdapter(unsigned i) = 0;
  virtual INetworkAdapter* FindAdapterForAddress(const char* address, const char* mask) = 0;
  virtual int AddAlternateAddressInSubnet(INetworkAdapter* adapter, const char* address, const char* mask,
                                          unsigned char host, char** out) = 0;
  virtual int AddAlternateAddress(INetworkAdapter* adapter, const char* address, const char* mask) = 0;
  virtual int RemoveAlternateAddresses(INetworkAdapter* adapter) = 0;
  virtual const char* GetMaskForAddress(const char* address) = 0;
  virtual const char* GetBroadcastForAddress(const char* address) = 0;
  virtual INetworkAdapter* FindAdapterByIndex(unsigned index) = 0;
  virtual INetworkAdapter* FindAdapterByAddress(const char* address, const char* mask) = 0;
  virtual int GetNetworkAddress(INetworkAdapter* adapter, char* out) = 0;
  virtual const char* GetClassfulMask(const char* address) = 0;
  // The library's objects by interface name (exact, case-sensitive): 1 with
  // *out set, or 0 with *out unchanged for a null or unknown name or a null
  // out. "INetworkAdapterManager", "INetworkAdapterManager2" and
  // "IAlternateIPAddress" give this manager (released through any of them);
  // "INetworkAdapterRegConf", "INetworkAdapterNetshConf" (both with an empty
  // adapter name), "IIPAddrValidator", "IIPChangeListener" and
  // "IIPConflictListener" give a new object, which the caller releases
  // through that interface and which does not depend on this manager.
  virtual int GetInterface(const char* name, void** out) = 0;
  virtual void Release() = 0;

 protected:
  ~INetworkAdapterManager2() = default;
};

class IAlternateIPAddress {
 public:
  virtual INetworkAdapter* FindAdapterForAddress(const char* address, const char* mask) = 0;
  // As FindAdapterForAddress; *index (when given) receives the matching
  // address's index within the adapter.
  virtual INetworkAdapter* FindAdapterForAddressEx(const char* address, const char* mask, unsigned* index) = 0;
  virtual int AddAlternateAddressInSubnet(INetworkAdapter* adapter, const char* address, const char* mask,
                                          unsigned char host, char** out) = 0;
  virtual int AddAlternateAddress(INetworkAdapter* adapter, const char* address, const char* mask) = 0;
  virtual int RemoveAlternateAddresses(INetworkAdapter* adapter) = 0;
  virtual int GetInterface(const char* name, void** out) = 0;

 protected:
  ~IAlternateIPAddress() = default;
};

class KNetworkAdapterManager : public virtual INetworkAdapterManager,
                               public virtual INetworkAdapterManager2,
                               public virtual IAlternateIPAddress,
                               private IPciLocationSource {
 public:
  // Longest address text AddAlternateAddressInSubnet builds.
  static constexpr unsigned kMaxAddressText = 255;
  // Characters GetNetworkAddress may write to `out`, terminator included.
  static constexpr unsigned kNetworkAddressSize = 512;
  // First buffer offered to the adapter table; grown when the table is larger.
  // Room for 16 records: a host of a few adapters is read in one call, where
  // a smaller first offer costs a second full walk of the system's tables
  // (about 4 ms under Wine, on the window's way to its fingerprint).
  static constexpr unsigned long kInitialTableSize = 16 * sizeof(IP_ADAPTER_INFO);

  KNetworkAdapterManager();
  KNetworkAdapterManager(const KNetworkAdapterManager&) = delete;
  KNetworkAdapterManager& operator=(const KNetworkAdapterManager&) = delete;

  // Destroys every adapter (which deletes the addresses each added).
  virtual void Clear();
  // Hoare partition sort of array[lo..hi] by `key` (see KAdapterSortKey);
  // not stable.
  virtual void SortRange(KNetworkAdapter** array, int lo, int hi, unsigned key);
  virtual ~KNetworkAdapterManager();

  int Refresh() override;
  // The platform's code for the last Refresh's table read: NO_ERROR when it
  // was read, ERROR_NO_DATA when the host reports no adapters (a failed
  // Refresh that is no fault), else why the table could not be read.
  unsigned long GetTableError() const { return tableError_; }
  void Sort(unsigned key) override;
  unsigned GetCount() override;
  INetworkAdapter* GetAdapter(unsigned i) override;
  INetworkAdapter* FindAdapterForAddress(const char* address, const char* mask) override;
  int AddAlternateAddressInSubnet(INetworkAdapter* adapter, const char* address, const char* mask,
                                  unsigned char host, char** out) override;
  int AddAlternateAddress(INetworkAdapter* adapter, const char* address, const char* mask) override;
  int RemoveAlternateAddresses(INetworkAdapter* adapter) override;
  const char* GetMaskForAddress(const char* address) override;
  const char* GetBroadcastForAddress(const char* address) override;
  INetworkAdapter* FindAdapterByIndex(unsigned index) override;
  INetworkAdapter* FindAdapterByAddress(const char* address, const char* mask) override;
  int GetNetworkAddress(INetworkAdapter* adapter, char* out) override;
  const char* GetClassfulMask(const char* address) override;
  int GetInterface(const char* name, void** out) override;
  void Release() override;
  INetworkAdapter* FindAdapterForAddressEx(const char* address, const char* mask, unsigned* index) override;

 private:
  KNetworkAdapter* FindByIndex(unsigned index);
  // The first adapter that holds `address` (exact text), its position there
  // in *position; null when none does or address is null.
  KNetworkAdapter* FindHolder(const char* address, unsigned* position);
  // The PCI location of every adapter still waiting for one, from the
  // process-wide resolver (which scans on its first use only).
  void ResolvePciLocations() override;

  // Owned; list order. Raw pointers so that SortRange can work on the array.
  std::vector<KNetworkAdapter*> adapters_;
  unsigned long tableError_ = 0;
};

#endif  // TALLYVAR_NETLIB_NETWORKADAPTERMANAGER_H_
