#include "licence/hostmacs.h"

#include "licence/factbinding.h"

namespace tallyvar::licence {

FactState JudgeHostFact(const LicenceTerms& terms, size_t fact, const HostFacts& host,
                        std::optional<AdapterMac>* matched) {
  const char* name = kIdentityFacts[fact].name;
  const std::string& digest = terms.factDigests[fact];
  auto equal = [&](const std::string& value) {
    return !digest.empty() && FactDigest(terms.salt, name, value) == digest;
  };
  const std::string* value = FindIdentityValue(host.facts, name);
  const bool hostHasFact = value != nullptr || (fact == kMacFact && !host.macs.empty());
  if (fact == kMacFact) {
    for (const AdapterMac& adapter : host.macs) {
      if (!equal(adapter.mac)) continue;
      *matched = adapter;
      return FactState::kSame;
    }
  }
  return ClassifyFact(!digest.empty(), hostHasFact, value != nullptr && equal(*value));
}

}  // namespace tallyvar::licence
