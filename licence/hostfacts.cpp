#include "licence/hostfacts.h"

#include <vector>

#include "collector/khostfingerprint.h"
#include "collector/ktallyvar.h"

namespace tallyvar::licence {

bool GatherHostFacts(Keys* facts, std::string* unreadable) {
  facts->clear();
  KTallyvar collector;
  collector.Gather(KTallyvar::kGatherLenient);
  // A fact that failed holds the placeholder, which FindIdentityValue reads
  // as absent. A value cut to the collector's buffer would match nothing:
  // like the fingerprint, the host then has no readable fact of that name.
  char value[KTallyvar::kValueSize];
  bool truncated = false;
  for (const char* name = collector.GetFirstKey(value, &truncated); name != nullptr;
       name = collector.GetNextKey(value, &truncated)) {
    if (!truncated) facts->emplace_back(std::string(kFingerprintKeyPrefix) + name, value);
  }
  const std::vector<size_t> missing = MissingIdentityFacts(*facts);
  if (missing.size() < kIdentityFactCount) return true;
  *unreadable = IdentityFactNames(missing);
  facts->clear();
  return false;
}

}  // namespace tallyvar::licence
