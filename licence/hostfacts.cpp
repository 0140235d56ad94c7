#include "licence/hostfacts.h"

#include "collector/khostfingerprint.h"
#include "collector/ktallyvar.h"

namespace {

// KTallyvar::Gather's strict mode, the window's.
const unsigned char kStrict = 1;

}  // namespace

bool GatherHostFacts(Facts* facts, std::string* failedFact) {
  facts->clear();
  KTallyvar collector;
  if (collector.Gather(kStrict) != 0) {
    *failedFact = std::string(kFingerprintKeyPrefix) + collector.GetFailedKey();
    return false;
  }
  // A value cut to the collector's buffer would match nothing; like the
  // fingerprint, the host then has no readable fact of that name.
  char value[KTallyvar::kValueSize];
  bool truncated = false;
  for (const char* name = collector.GetFirstKey(value, &truncated); name != nullptr;
       name = collector.GetNextKey(value, &truncated)) {
    if (truncated) {
      *failedFact = std::string(kFingerprintKeyPrefix) + name;
      facts->clear();
      return false;
    }
    facts->emplace_back(std::string(kFingerprintKeyPrefix) + name, value);
  }
  return true;
}
