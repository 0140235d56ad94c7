#include "netlib/networkadaptermanager.h"

#include <algorithm>
#include <cstring>

#include "netlib/ipaddrvalidator.h"
#include "netlib/ipchangelistener.h"
#include "netlib/ipconflictlistener.h"
#include "netlib/iphelperapi.h"
#include "netlib/networkadapternetshconf.h"
#include "netlib/networkadapterpcilocation.h"
#include "netlib/networkadapterregconf.h"
#include "win32/registrykey.h"

namespace {

// The network adapter device class; its numbered subkeys name their
// adapter in "NetCfgInstanceId".
const char kNetworkClassKey[] = "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002bE10318}";

// <0, 0, >0 as a's key is below, equal to or above b's.
int CompareKey(KNetworkAdapter* a, KNetworkAdapter* b, unsigned key) {
  auto order = [](unsigned x, unsigned y) { return x < y ? -1 : (x > y ? 1 : 0); };
  switch (key) {
    case kSortByIndex:
      return order(a->GetIndex(), b->GetIndex());
    case kSortByDescription:
      return lstrcmpiA(a->GetDescription(), b->GetDescription());
    case kSortByType:
      return order(a->GetType(), b->GetType());
    case kSortByPciLocation:
      // Unsigned, so -1 (no location) comes after every location.
      return order(static_cast<unsigned>(a->GetPciLocation()), static_cast<unsigned>(b->GetPciLocation()));
    default:
      return order(static_cast<unsigned>(a->GetPosition()), static_cast<unsigned>(b->GetPosition()));
  }
}

// The directed broadcast of address a under mask m: network bits kept, host
// bits set.
uint32_t DirectedBroadcast(uint32_t a, uint32_t m) { return (a & m) | ~m; }

}  // namespace

KNetworkAdapterManager::KNetworkAdapterManager() = default;

KNetworkAdapterManager::~KNetworkAdapterManager() { Clear(); }

void KNetworkAdapterManager::Clear() {
  for (KNetworkAdapter* adapter : adapters_) delete adapter;
  adapters_.clear();
}

int KNetworkAdapterManager::Refresh() {
  Clear();
  KAdapterTable table;
  tableError_ = table.Read(kInitialTableSize);
  if (tableError_ != NO_ERROR) return 0;
  size_t count = 0;
  for (const IP_ADAPTER_INFO* record = table.First(); record; record = record->Next) ++count;
  adapters_.reserve(count);
  // Every record becomes an adapter, in the platform's order.
  int position = 0;
  for (const IP_ADAPTER_INFO* record = table.First(); record; record = record->Next) {
    adapters_.push_back(new KNetworkAdapter(record, position++));
    adapters_.back()->SetPciLocationSource(this);
  }
  return 1;
}

void KNetworkAdapterManager::ResolvePciLocations() {
  IPciLocationSource* self = this;
  // Unset first: asking an adapter for its location below must not come back here.
  std::vector<KNetworkAdapter*> waiting;
  for (KNetworkAdapter* adapter : adapters_) {
    if (adapter->GetPciLocationSource() != self) continue;
    adapter->SetPciLocationSource(nullptr);
    waiting.push_back(adapter);
  }
  if (waiting.empty()) return;
  // The resolver reads the device tree and runs the management query on its
  // first scan only; later refreshes reuse what it found.
  KNetworkAdapterPCILocation& resolver = KNetworkAdapterPCILocation::Instance();
  if (!resolver.Scan(false)) return;
  for (unsigned i = 0; i < resolver.GetCount(); ++i) {
    KAdapterLoc* location = resolver.GetLocation(i);
    if (!location) continue;
    KNetworkAdapter* adapter = FindByIndex(static_cast<unsigned>(location->GetInterfaceIndex()));
    if (adapter && std::find(waiting.begin(), waiting.end(), adapter) != waiting.end())
      adapter->SetPciLocation(location->GetLocationNumber());
  }
}

void KNetworkAdapterManager::SortRange(KNetworkAdapter** array, int lo, int hi, unsigned key) {
  if (lo >= hi) return;
  KNetworkAdapter* pivot = array[lo];
  int i = lo - 1;
  int j = hi + 1;
  for (;;) {
    do --j;
    while (CompareKey(array[j], pivot, key) > 0);
    do ++i;
    while (CompareKey(array[i], pivot, key) < 0);
    if (i >= j) break;
    KNetworkAdapter* swap = array[i];
    array[i] = array[j];
    array[j] = swap;
  }
  SortRange(array, lo, j, key);
  SortRange(array, j + 1, hi, key);
}

void KNetworkAdapterManager::Sort(unsigned key) {
  if (key == kSortByPciLocation) ResolvePciLocations();
  if (!adapters_.empty()) SortRange(adapters_.data(), 0, static_cast<int>(adapters_.size()) - 1, key);
}

unsigned KNetworkAdapterManager::GetCount() { return static_cast<unsigned>(adapters_.size()); }

INetworkAdapter* KNetworkAdapterManager::GetAdapter(unsigned i) {
  return i < adapters_.size() ? adapters_[i] : nullptr;
}

KNetworkAdapter* KNetworkAdapterManager::FindByIndex(unsigned index) {
  for (KNetworkAdapter* adapter : adapters_)
    if (adapter->GetIndex() == index) return adapter;
  return nullptr;
}

INetworkAdapter* KNetworkAdapterManager::FindAdapterByIndex(unsigned index) { return FindByIndex(index); }

INetworkAdapter* KNetworkAdapterManager::FindAdapterForAddressEx(const char* address, const char* mask,
                                                                 unsigned* index) {
  if (!address) return nullptr;
  const uint32_t wanted = mask && *mask ? inet_addr(mask) : 0;
  const uint32_t a = inet_addr(address);
  for (KNetworkAdapter* adapter : adapters_) {
    for (unsigned j = 0; j < adapter->GetIPAddressCount(); ++j) {
      const uint32_t mj = inet_addr(adapter->GetIPMaskText(j));
      const uint32_t aj = inet_addr(adapter->GetIPAddressText(j));
      const uint32_t m = wanted ? wanted : mj;
      if (mj != 0 && DirectedBroadcast(aj, mj) == DirectedBroadcast(a, m)) {
        if (index) *index = j;
        return adapter;
      }
    }
  }
  return nullptr;
}

INetworkAdapter* KNetworkAdapterManager::FindAdapterForAddress(const char* address, const char* mask) {
  return FindAdapterForAddressEx(address, mask, nullptr);
}

INetworkAdapter* KNetworkAdapterManager::FindAdapterByAddress(const char* address, const char* mask) {
  if (!address) return nullptr;
  for (KNetworkAdapter* adapter : adapters_) {
    const int i = adapter->FindIPAddress(address);
    if (i < 0) continue;
    if (!mask) return adapter;
    const char* own = adapter->GetIPMaskText(static_cast<unsigned>(i));
    if (own && std::strcmp(own, mask) == 0) return adapter;
  }
  return nullptr;
}

KNetworkAdapter* KNetworkAdapterManager::FindHolder(const char* address, unsigned* position) {
  if (!address) return nullptr;
  for (KNetworkAdapter* adapter : adapters_) {
    const int i = adapter->FindIPAddress(address);
    if (i >= 0) {
      *position = static_cast<unsigned>(i);
      return adapter;
    }
  }
  return nullptr;
}

const char* KNetworkAdapterManager::GetMaskForAddress(const char* address) {
  unsigned i = 0;
  KNetworkAdapter* holder = FindHolder(address, &i);
  return holder ? holder->GetIPMaskText(i) : nullptr;
}

const char* KNetworkAdapterManager::GetBroadcastForAddress(const char* address) {
  unsigned i = 0;
  KNetworkAdapter* holder = FindHolder(address, &i);
  return holder ? holder->GetIPBroadcastText(i) : nullptr;
}

int KNetworkAdapterManager::AddAlternateAddress(INetworkAdapter* adapter, const char* address, const char* mask) {
  if (!adapter) {
    for (KNetworkAdapter* candidate : adapters_) {
      if (candidate->IsConnected() == 1) {
        adapter = candidate;
        break;
      }
    }
    if (!adapter) return 0;
  }
  return adapter->AddAlternateAddress(address, mask) != 0 ? 1 : 0;
}

int KNetworkAdapterManager::AddAlternateAddressInSubnet(INetworkAdapter* adapter, const char* address,
                                                        const char* mask, unsigned char host, char** out) {
  if (out) *out = nullptr;
  if (!address || !mask || std::strlen(address) > kMaxAddressText) return 0;
  const char* lastDot = std::strrchr(address, '.');
  if (!lastDot) return 0;
  KString fresh(address, static_cast<int>(lastDot - address));
  fresh.Append('.');
  fresh += static_cast<int>(host);
  if (fresh.Length() > static_cast<int>(kMaxAddressText)) return 0;
  const int result = AddAlternateAddress(adapter, fresh.CStr(), mask);
  if (result && out) *out = fresh.Duplicate();
  return result;
}

int KNetworkAdapterManager::RemoveAlternateAddresses(INetworkAdapter* adapter) {
  if (adapter) {
    adapter->RemoveAllAlternateAddresses();
    return 1;
  }
  for (KNetworkAdapter* each : adapters_) each->RemoveAllAlternateAddresses();
  return 1;
}

int KNetworkAdapterManager::GetNetworkAddress(INetworkAdapter* adapter, char* out) {
  if (!adapter) return 0;
  KRegistryKey classKey;
  if (classKey.Open(HKEY_LOCAL_MACHINE, kNetworkClassKey, KEY_READ) != ERROR_SUCCESS) return 0;
  char name[kNetworkAddressSize];
  char value[kNetworkAddressSize + kRegistryGuardBytes];
  for (DWORD i = 0; classKey.EnumSubkey(i, name, sizeof name) == ERROR_SUCCESS; ++i) {
    // Read access is all this needs; other subkeys (such as "Properties")
    // may refuse even that, and are passed over.
    KRegistryKey subkey;
    if (subkey.Open(classKey.Get(), name, KEY_READ) != ERROR_SUCCESS) continue;
    if (subkey.QueryValue("NetCfgInstanceId", value, sizeof value) != ERROR_SUCCESS) continue;
    if (std::strcmp(value, adapter->GetName()) != 0) continue;
    if (out) {
      out[0] = 0;
      if (subkey.QueryValue("NetworkAddress", value, sizeof value) == ERROR_SUCCESS) {
        // The value may fill its whole buffer; out holds one text with its NUL.
        const size_t length = strnlen(value, kNetworkAddressSize - 1);
        std::memcpy(out, value, length);
        out[length] = 0;
      }
    }
    return 1;
  }
  return 0;
}

const char* KNetworkAdapterManager::GetClassfulMask(const char* address) {
  if (!address) return nullptr;
  const uint32_t v = ntohl(inet_addr(address));
  if (v == 0) return nullptr;
  if ((v & 0x80000000u) == 0) return "255.0.0.0";            // class A: 0xxx
  if ((v & 0xC0000000u) == 0x80000000u) return "255.255.0.0";  // class B: 10xx
  return "255.255.255.0";  // class C and above; INADDR_NONE for unparsed texts
}

int KNetworkAdapterManager::GetInterface(const char* name, void** out) {
  if (!name || !out) return 0;
  // One line per name, in this order; each gives the pointer `out` receives.
  struct Entry {
    const char* name;
    void* (*make)(KNetworkAdapterManager* self);
  };
  static const Entry kEntries[] = {
      {"INetworkAdapterManager",
       [](KNetworkAdapterManager* self) -> void* { return static_cast<INetworkAdapterManager*>(self); }},
      {"INetworkAdapterManager2",
       [](KNetworkAdapterManager* self) -> void* { return static_cast<INetworkAdapterManager2*>(self); }},
      {"IAlternateIPAddress",
       [](KNetworkAdapterManager* self) -> void* { return static_cast<IAlternateIPAddress*>(self); }},
      {"INetworkAdapterRegConf",
       [](KNetworkAdapterManager*) -> void* {
         return static_cast<INetworkAdapterRegConf*>(new KNetworkAdapterRegConf(KString("")));
       }},
      {"INetworkAdapterNetshConf",
       [](KNetworkAdapterManager*) -> void* {
         return static_cast<INetworkAdapterNetshConf*>(new KNetworkAdapterNetshConf(KString("")));
       }},
      {"IIPAddrValidator",
       [](KNetworkAdapterManager*) -> void* { return static_cast<IIPAddrValidator*>(new KIPAddrValidator); }},
      {"IIPChangeListener",
       [](KNetworkAdapterManager*) -> void* { return static_cast<IIPChangeListener*>(new KIPChangeListener); }},
      {"IIPConflictListener",
       [](KNetworkAdapterManager*) -> void* { return static_cast<IIPConflictListener*>(new KIPConflictListener); }},
  };
  for (const Entry& entry : kEntries) {
    if (std::strcmp(name, entry.name) != 0) continue;
    *out = entry.make(this);
    return 1;
  }
  return 0;
}

void KNetworkAdapterManager::Release() { delete this; }
