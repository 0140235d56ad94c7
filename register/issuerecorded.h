// Signing a licence for a request and recording both, as one step of the
// caller's transaction: what `register issue` and the licence desk share.
//
// The request is recorded as Register::Add records it (or found, when it was
// recorded before), so that the licence names its machine; the seat comes
// from the caller's rule (the customer's seats for the product, or an
// entitlement's); then the licence is signed, read back, and recorded. The
// caller commits, and only then lets the licence leave.
#ifndef TALLYVAR_REGISTER_ISSUERECORDED_H_
#define TALLYVAR_REGISTER_ISSUERECORDED_H_

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "licence/ed25519.h"
#include "licence/licencetext.h"
#include "register/register.h"

// The licence could not carry the terms (licence/issue.h's IssueLicence
// refused them); the message names a field or fact, never a value.
class LicenceTermsRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct IssuedRecord {
  AddResult added;
  LicenceRecord licence;  // as recorded; licence.terms is the text
  std::vector<std::string> superseded;  // the serials the seat rule superseded
};

// Decides the seat of the licence for the request's machine (and what it
// supersedes), or throws RegisterRefusal.
using SeatRule = std::function<SeatDecision(const AddResult& added)>;

// Records the request (Add under `add`), refuses an ambiguous one
// (RegisterRefusal::kAmbiguous, naming the machines), takes the seat, signs
// the licence under terms (terms.issued is the time of everything) and
// records it with keyId. Inside the caller's transaction; throws
// RegisterRefusal, LicenceTermsRefused or DatabaseError.
IssuedRecord IssueRecorded(Register& reg, const tallyvar::container::Keys& fingerprint, const AddOptions& add,
                           const tallyvar::licence::LicenceTerms& terms,
                           const tallyvar::licence::Ed25519PrivateKey& key, const SeatRule& seat);

#endif  // TALLYVAR_REGISTER_ISSUERECORDED_H_
