#include "licence/hostfacts.h"

#include <algorithm>
#include <vector>

#include "collector/fingerprintmac.h"
#include "collector/khostfingerprint.h"
#include "collector/ktallyvar.h"

namespace tallyvar::licence {

namespace {

// Every adapter's MAC, the fingerprint's adapter (the one whose MAC equals
// `fingerprintMac`) first. An unreadable table gives none.
std::vector<AdapterMac> AdapterMacs(const std::string* fingerprintMac) {
  std::vector<AdapterMac> macs;
  KNetworkAdapterManager manager;
  if (RefreshInMacOrder(manager) != 1) return macs;
  for (unsigned i = 0; i < manager.GetCount(); ++i) {
    INetworkAdapter* adapter = manager.GetAdapter(i);
    if (adapter == nullptr || !IsHostMacAdapter(adapter)) continue;
    char mac[3 * KNetworkAdapter::kHardwareAddressSize];
    FingerprintMacText(adapter, mac, sizeof mac);
    macs.push_back({mac, adapter->GetIndex(), adapter->GetDescription()});
  }
  if (fingerprintMac != nullptr) {
    std::stable_partition(macs.begin(), macs.end(),
                          [fingerprintMac](const AdapterMac& a) { return a.mac == *fingerprintMac; });
  }
  return macs;
}

}  // namespace

bool GatherHostFacts(HostFacts* host, std::string* unreadable) {
  Keys& facts = host->facts;
  facts.clear();
  KTallyvar collector;
  collector.Gather(KTallyvar::kGatherLenient);
  // A fact that failed holds the placeholder, which FindIdentityValue reads
  // as absent. A value cut to the collector's buffer would match nothing:
  // like the fingerprint, the host then has no readable fact of that name.
  char value[KTallyvar::kValueSize];
  bool truncated = false;
  for (const char* name = collector.GetFirstKey(value, &truncated); name != nullptr;
       name = collector.GetNextKey(value, &truncated)) {
    if (!truncated) facts.emplace_back(std::string(kFingerprintKeyPrefix) + name, value);
  }
  host->macs = AdapterMacs(FindIdentityValue(facts, kIdentityFacts[kMacFact].name));
  std::vector<size_t> missing = MissingIdentityFacts(facts);
  if (!host->macs.empty()) missing.erase(std::remove(missing.begin(), missing.end(), kMacFact), missing.end());
  if (missing.size() < kIdentityFactCount) return true;
  *unreadable = IdentityFactNames(missing);
  facts.clear();
  host->macs.clear();
  return false;
}

}  // namespace tallyvar::licence
