// Whether two sets of identity facts describe one machine: the judgement that
// `tallyvar match` applies to two fingerprints and licence verification to a
// licence and its host. One implementation, so that --tolerate and --require
// mean exactly the same in both.
//
// The identity facts are host.hostname, host.productkey and host.macaddress.
// host.fpguid and host.fpdate describe one run of the collector and never
// count. A fact that one side lacks counts as differing, and so does one that
// both lack: nothing shows that the machines agree on it. The collector's
// placeholder for a fact it could not read ("n/a", written by a lenient
// gathering) is no value: it is judged exactly as a fact that is absent.
#ifndef TALLYVAR_LICENCE_IDENTITY_H_
#define TALLYVAR_LICENCE_IDENTITY_H_

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "container/klicencefile.h"

namespace tallyvar::licence {

// A host's facts are Keys (container/klicencefile.h): by name, in any order
// (names unique), as a fingerprint holds them.
using tallyvar::container::Keys;

struct IdentityFact {
  const char* name;       // as the fingerprint holds it
  const char* shortName;  // as --require also takes it
};
constexpr size_t kIdentityFactCount = 3;
// In the fixed order in which every output lists them.
extern const IdentityFact kIdentityFacts[kIdentityFactCount];

// The value of `name` in facts, or null.
const std::string* FindFact(const Keys& facts, const std::string& name);

// The value of identity fact `name` in facts, or null when facts lack it or
// hold the placeholder of a fact that could not be read. Every judgement of
// an identity fact (match, issuing, verifying) reads the facts through this.
const std::string* FindIdentityValue(const Keys& facts, const std::string& name);

struct IdentityPolicy {
  int tolerate = 0;  // identity facts that may differ: 0 to kIdentityFactCount - 1
  bool required[kIdentityFactCount] = {};     // must be the same regardless
};

// The indexes into kIdentityFacts of the facts that FindIdentityValue finds
// no value for, in order.
std::vector<size_t> MissingIdentityFacts(const Keys& facts);
// Their names, comma-separated ("host.productkey, host.macaddress").
std::string IdentityFactNames(const std::vector<size_t>& facts);

// Marks the facts that texts name, each text a comma-separated list of names
// ("macaddress" and "host.macaddress" both name a fact; a name may repeat).
// False with *badItem = the first item that is no identity fact, which the
// caller quotes after kRequiredFactsRule in its own escaped form.
bool ParseRequiredFacts(const std::vector<std::string>& texts, bool required[kIdentityFactCount],
                        std::string* badItem);
extern const char kRequiredFactsRule[];  // "--require takes hostname, productkey or macaddress"

// How one fact compares: the same, changed, only in the reference (missing),
// only in the candidate (added) or in neither (absent).
enum class FactState { kSame, kChanged, kMissing, kAdded, kAbsent };
FactState ClassifyFact(bool inReference, bool inCandidate, bool equal);
// "same", "changed", "missing", "added" or "absent".
const char* FactStateWord(FactState state);

struct IdentityJudgement {
  FactState states[kIdentityFactCount] = {};
  size_t differing = 0;                 // facts not kSame
  bool tooMany = false;                 // more differ than the policy tolerates
  std::vector<size_t> requiredDiffering;  // indexes into kIdentityFacts
  bool match = false;                   // within the tolerance, no required fact differing
};

IdentityJudgement JudgeIdentity(const FactState (&states)[kIdentityFactCount],
                                const IdentityPolicy& policy);

// Why a judgement is no match, in our own words only: "N of 3 identity facts
// differ, more than TOLERANCE" when too many differ, then "NAME differs and
// is required" for each required fact that differs. TOLERANCE names the
// tolerance as the caller's user gave it ("--tolerate 1", "tolerate=1").
std::vector<std::string> IdentityFailures(const IdentityJudgement& judgement,
                                          const std::string& tolerance);

// What a match tolerated: "N of 3 identity facts differ, within TOLERANCE",
// or "" when nothing differs or the judgement is no match.
std::string ToleratedDifference(const IdentityJudgement& judgement, const std::string& tolerance);

}  // namespace tallyvar::licence

#endif  // TALLYVAR_LICENCE_IDENTITY_H_
