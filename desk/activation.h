// Activation: a customer's fingerprint text and activation code in, a licence
// out, or the reason why not. What `register add` and `register issue` do
// by hand, in one transaction: the request is judged and recorded, a seat
// taken under the entitlement's terms, the licence signed and recorded. The
// licence is returned only once that transaction committed.
#ifndef TALLYVAR_DESK_ACTIVATION_H_
#define TALLYVAR_DESK_ACTIVATION_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "licence/ed25519.h"
#include "register/register.h"

// Why an activation was refused. Each has a name (ActivationRefusalName)
// that the answers carry.
enum class ActivationRefusal {
  kNone = 0,
  kFingerprint,   // the fingerprint text does not read (see container)
  kCodeForm,      // the code is not a code: empty, a stray character, the wrong length, a failed check
  kUnknownCode,   // no entitlement has the code
  kEndedCode,     // the entitlement was revoked or has expired
  kSeatLimit,     // every seat is held by another machine
  kAmbiguous,     // the fingerprint matches several machines: the vendor decides
  kLicenceTerms,  // a licence cannot carry the terms for this fingerprint
};

// A changed identity fact, as people read it: the product key as "..." and
// its last five characters.
struct ChangedFact {
  std::string fact, before, after;
};

struct Activation {
  ActivationRefusal refusal = ActivationRefusal::kNone;
  // Refused: a sentence for the customer. For kFingerprint, the reader's own
  // words; for kFingerprint also the container's code.
  std::string message;
  int containerCode = 0;

  // Activated:
  std::string licence;  // the licence text
  std::string serial;
  int64_t machine = 0;
  bool known = false;   // a machine the register knew (no seat taken)
  std::vector<ChangedFact> changed;  // its facts that changed, for a known machine
  // The serials of the machine's earlier licences for the product that this
  // one superseded (now revoked): a known machine whose facts changed.
  std::vector<std::string> superseded;
  int64_t seatsUsed = 0, seats = 0;
};

// The longest fingerprint text looked at.
constexpr size_t kMaxFingerprintText = 48 * 1024;

// What the customer sent, read: the code in canonical form and the
// fingerprint's facts, or the refusal (kCodeForm, kFingerprint) when either
// does not read. Reading needs no register, so a desk does it before it
// takes one of the register's connections.
struct ActivationInput {
  Activation refused;  // refused.refusal is kNone when both read
  std::string code;
  tallyvar::container::Keys fingerprint;
};

// Reads the fingerprint text (any form `tallyvar read` accepts) and the
// typed code.
ActivationInput ReadActivationInput(std::string_view fingerprintText, std::string_view typedCode);

// Activates what was read (a refused input is answered as it is). Throws
// DatabaseError or RegisterUnusable when the register fails; a refusal is
// an answer, not an exception.
Activation Activate(Register& reg, const ActivationInput& input, const tallyvar::licence::Ed25519PrivateKey& key,
                    int64_t now);
// Both steps at once.
Activation Activate(Register& reg, std::string_view fingerprintText, std::string_view typedCode,
                    const tallyvar::licence::Ed25519PrivateKey& key, int64_t now);

#endif  // TALLYVAR_DESK_ACTIVATION_H_
