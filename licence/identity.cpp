#include "licence/identity.h"

#include <string_view>

#include "collector/ktallyvar.h"

namespace tallyvar::licence {

const IdentityFact kIdentityFacts[kIdentityFactCount] = {
    {"host.hostname", "hostname"},
    {"host.productkey", "productkey"},
    {"host.macaddress", "macaddress"},
};

const std::string* FindFact(const Keys& facts, const std::string& name) {
  for (const auto& fact : facts)
    if (fact.first == name) return &fact.second;
  return nullptr;
}

const std::string* FindIdentityValue(const Keys& facts, const std::string& name) {
  const std::string* value = FindFact(facts, name);
  return value != nullptr && *value != KTallyvar::kNotAvailable ? value : nullptr;
}

std::vector<size_t> MissingIdentityFacts(const Keys& facts) {
  std::vector<size_t> missing;
  for (size_t f = 0; f < kIdentityFactCount; ++f)
    if (FindIdentityValue(facts, kIdentityFacts[f].name) == nullptr) missing.push_back(f);
  return missing;
}

std::string IdentityFactNames(const std::vector<size_t>& facts) {
  std::string names;
  for (size_t f : facts) names += (names.empty() ? "" : ", ") + std::string(kIdentityFacts[f].name);
  return names;
}

const char kRequiredFactsRule[] = "--require takes hostname, productkey or macaddress";

bool ParseRequiredFacts(const std::vector<std::string>& texts, bool required[kIdentityFactCount],
                        std::string* badItem) {
  for (const std::string& text : texts) {
    std::string_view rest(text);
    for (;;) {
      const size_t comma = rest.find(',');
      const std::string_view item = rest.substr(0, comma);
      size_t f = 0;
      while (f < kIdentityFactCount && item != kIdentityFacts[f].name &&
             item != kIdentityFacts[f].shortName)
        ++f;
      if (f == kIdentityFactCount) {
        *badItem = std::string(item);
        return false;
      }
      required[f] = true;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return true;
}

FactState ClassifyFact(bool inReference, bool inCandidate, bool equal) {
  if (inReference && inCandidate) return equal ? FactState::kSame : FactState::kChanged;
  if (inReference) return FactState::kMissing;
  return inCandidate ? FactState::kAdded : FactState::kAbsent;
}

const char* FactStateWord(FactState state) {
  switch (state) {
    case FactState::kSame: return "same";
    case FactState::kChanged: return "changed";
    case FactState::kMissing: return "missing";
    case FactState::kAdded: return "added";
    case FactState::kAbsent: return "absent";
  }
  return "";
}

IdentityJudgement JudgeIdentity(const FactState (&states)[kIdentityFactCount],
                                const IdentityPolicy& policy) {
  IdentityJudgement judgement;
  for (size_t f = 0; f < kIdentityFactCount; ++f) {
    judgement.states[f] = states[f];
    if (states[f] == FactState::kSame) continue;
    ++judgement.differing;
    if (policy.required[f]) judgement.requiredDiffering.push_back(f);
  }
  judgement.tooMany = judgement.differing > static_cast<size_t>(policy.tolerate);
  judgement.match = !judgement.tooMany && judgement.requiredDiffering.empty();
  return judgement;
}

namespace {

std::string Differing(const IdentityJudgement& judgement) {
  return std::to_string(judgement.differing) + " of " + std::to_string(kIdentityFactCount) +
         " identity facts " + (judgement.differing == 1 ? "differs" : "differ");
}

}  // namespace

std::vector<std::string> IdentityFailures(const IdentityJudgement& judgement,
                                          const std::string& tolerance) {
  std::vector<std::string> reasons;
  if (judgement.tooMany) reasons.push_back(Differing(judgement) + ", more than " + tolerance);
  for (size_t f : judgement.requiredDiffering)
    reasons.push_back(std::string(kIdentityFacts[f].name) + " differs and is required");
  return reasons;
}

std::string ToleratedDifference(const IdentityJudgement& judgement, const std::string& tolerance) {
  if (!judgement.match || judgement.differing == 0) return std::string();
  return Differing(judgement) + ", within " + tolerance;
}

}  // namespace tallyvar::licence
