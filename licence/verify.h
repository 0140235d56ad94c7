// Checking a licence on the host: the verdict on a licence text against the
// vendor's public key, the host's identity facts and a time.
//
// The checks run in this order, and the first that fails is the status:
//   kUnreadable    not a licence in its canonical form (licence/licencetext.h)
//   kForged        the signature does not verify under the key: forged,
//                  altered, or issued with another vendor's key
//   kOtherProduct  the licence names another product (only when one is asked for)
//   kNotYetValid   now is before notbefore
//   kExpired       now is after expires
//   kOtherMachine  the facts differ beyond the licence's own tolerance, or a
//                  fact it requires differs (licence/identity.h)
//   kValid         every check passed
// No term is looked at before the signature verifies; a verdict with status
// kUnreadable or kForged carries no terms.
#ifndef TALLYVAR_LICENCE_VERIFY_H_
#define TALLYVAR_LICENCE_VERIFY_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "licence/ed25519.h"
#include "licence/identity.h"
#include "licence/licencetext.h"

enum class LicenceStatus {
  kValid = 0,
  kUnreadable,
  kForged,
  kOtherProduct,
  kNotYetValid,
  kExpired,
  kOtherMachine,
};

// A short phrase for the status ("valid", "forged or altered", ...).
const char* LicenceStatusText(LicenceStatus status);

struct LicenceVerdict {
  LicenceStatus status = LicenceStatus::kUnreadable;
  // kUnreadable: why, and the field concerned (see ReadLicenceText).
  LicenceReadCode readCode = LicenceReadCode::kRead;
  size_t readField = 0;
  // From kOtherProduct on: the verified licence, and how the host's facts
  // compare with it (all three judged, whatever the status).
  LicenceText licence;
  IdentityJudgement identity;
};

// product: the product the caller expects, or null to accept any. now: the
// host's time in seconds since 1970 (UTC).
LicenceVerdict VerifyLicence(std::string_view text, const Ed25519PublicKey& key, const Facts& host,
                             int64_t now, const std::string* product = nullptr);

// Only the signature: kRead-and-verified is kValid, otherwise kUnreadable
// or kForged, with the licence filled as read (to show, not to trust).
LicenceVerdict CheckLicenceSignature(std::string_view text, const Ed25519PublicKey& key);

#endif  // TALLYVAR_LICENCE_VERIFY_H_
