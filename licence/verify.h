// Checking a licence on the host: the verdict on a licence text against the
// vendor's public keys, the host's identity facts and a time.
//
// The checks run in this order, and the first that fails is the status:
//   kUnreadable    not a licence in its canonical form (licence/licencetext.h)
//   kUnknownKey    a format=2 licence names a key id none of the keys has
//                  (another vendor's key, or a key this verifier lacks)
//   kForged        the signature does not verify under the named key (or,
//                  for format=1, which names none, under any of the keys):
//                  forged or altered
//   kRevoked       a trusted revocation list names the licence's serial
//   kOtherProduct  the licence names another product than the one expected
//   kClockSetBack  now is more than kClockSlack before the last time the
//                  caller saw this licence verified: the clock was set back
//   kNotYetValid   now is before notbefore
//   kExpired       now is after expires
//   kOtherMachine  the facts differ beyond the licence's own tolerance, or a
//                  fact it requires differs (licence/identity.h)
//   kValid         every check passed
// No term is looked at before the signature verifies; a verdict with status
// kUnreadable, kUnknownKey or kForged carries no terms.
#ifndef TALLYVAR_LICENCE_VERIFY_H_
#define TALLYVAR_LICENCE_VERIFY_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "licence/ed25519.h"
#include "licence/hostmacs.h"
#include "licence/identity.h"
#include "licence/licencetext.h"
#include "licence/revocation.h"

namespace tallyvar::licence {

enum class LicenceStatus {
  kValid = 0,
  kUnreadable,
  kForged,
  kOtherProduct,
  kNotYetValid,
  kExpired,
  kOtherMachine,
  kUnknownKey,
  kRevoked,
  kClockSetBack,
};

// How far the clock may be behind the last time a licence was seen verified
// before it counts as set back: a day, for time zones and a clock corrected
// by hand.
constexpr int64_t kClockSlack = 24 * 60 * 60;

// A short phrase for the status ("valid", "forged or altered", ...).
const char* LicenceStatusText(LicenceStatus status);

struct LicenceVerdict {
  LicenceStatus status = LicenceStatus::kUnreadable;
  // kUnreadable: why, and the field concerned (see ReadLicenceText).
  LicenceReadCode readCode = LicenceReadCode::kRead;
  size_t readField = 0;
  // kUnknownKey: the key id the licence names (its one form, 16 hex digits).
  std::string keyId;
  // From kOtherProduct on: the verified licence, and how the host's facts
  // compare with it (all three judged, whatever the status).
  LicenceText licence;
  IdentityJudgement identity;
  // With the host's adapters given (HostFacts::macs): the adapter whose MAC
  // made host.macaddress the same.
  std::optional<AdapterMac> macAdapter;
};

// The product a licence must name to be valid. A vendor signs the licences
// of all its products with one key, so an application that checked only the
// signature would run under a licence bought for any of them: the caller
// always says which product it is, or asks for Any() in so many words.
class ExpectedProduct {
 public:
  explicit ExpectedProduct(std::string name) : name_(std::move(name)), any_(false) {}
  // Every product: for tools that report on a licence rather than grant by it.
  static ExpectedProduct Any() { return ExpectedProduct(); }

  bool Accepts(const std::string& product) const { return any_ || product == name_; }

 private:
  ExpectedProduct() = default;
  std::string name_;
  bool any_ = true;
};

// What a caller may add to the checks. Storing the last-seen time is the
// caller's: the library keeps nothing between calls.
struct LicenceChecks {
  // A list that CheckRevocationList found kTrusted; null: none given.
  const RevocationList* revoked = nullptr;
  // The latest time this licence's serial was seen verified, if known.
  bool hasLastSeen = false;
  int64_t lastSeen = 0;
};

// host: the machine's facts (a fingerprint's Keys, or the host's own with
// its adapters' MACs: licence/hostmacs.h). now: the host's time in seconds
// since 1970 (UTC).
LicenceVerdict VerifyLicence(std::string_view text, const PublicKeys& keys, const ExpectedProduct& product,
                             const HostFacts& host, int64_t now, const LicenceChecks& checks = LicenceChecks());
LicenceVerdict VerifyLicence(std::string_view text, const Ed25519PublicKey& key,
                             const ExpectedProduct& product, const HostFacts& host, int64_t now);

// Only the signature: kRead-and-verified is kValid, otherwise kUnreadable,
// kUnknownKey or kForged, with the licence filled as read (to show, not to
// trust).
LicenceVerdict CheckLicenceSignature(std::string_view text, const PublicKeys& keys);
LicenceVerdict CheckLicenceSignature(std::string_view text, const Ed25519PublicKey& key);

}  // namespace tallyvar::licence

#endif  // TALLYVAR_LICENCE_VERIFY_H_
