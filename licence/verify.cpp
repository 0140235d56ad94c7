#include "licence/verify.h"

#include <limits>

#include "licence/factbinding.h"
#include "licence/hex.h"

namespace tallyvar::licence {

const char* LicenceStatusText(LicenceStatus status) {
  switch (status) {
    case LicenceStatus::kValid: return "valid";
    case LicenceStatus::kUnreadable: return "not a readable licence";
    case LicenceStatus::kForged: return "the signature does not verify (forged, altered or another vendor's)";
    case LicenceStatus::kOtherProduct: return "a licence for another product";
    case LicenceStatus::kNotYetValid: return "not yet valid";
    case LicenceStatus::kExpired: return "expired";
    case LicenceStatus::kOtherMachine: return "a licence for another machine";
    case LicenceStatus::kUnknownKey: return "signed by a key this verifier does not hold";
    case LicenceStatus::kRevoked: return "revoked by the vendor";
    case LicenceStatus::kClockSetBack: return "the clock was set back";
  }
  return "";
}

LicenceVerdict CheckLicenceSignature(std::string_view text, const PublicKeys& keys) {
  LicenceVerdict verdict;
  verdict.readCode = ReadLicenceText(text, &verdict.licence, &verdict.readField);
  if (verdict.readCode != LicenceReadCode::kRead) {
    verdict.status = LicenceStatus::kUnreadable;
    return verdict;
  }
  const LicenceText& licence = verdict.licence;
  verdict.status = LicenceStatus::kForged;
  if (licence.terms.format == 1) {  // names no key: any of them may have signed it
    for (const Ed25519PublicKey& key : keys)
      if (key.Verify(licence.body, licence.signature)) verdict.status = LicenceStatus::kValid;
    return verdict;
  }
  const Ed25519PublicKey* key = FindKeyById(keys, licence.terms.keyId);
  if (key == nullptr) {
    verdict.status = LicenceStatus::kUnknownKey;
    verdict.keyId = licence.terms.keyId;
  } else if (key->Verify(licence.body, licence.signature)) {
    verdict.status = LicenceStatus::kValid;
  }
  return verdict;
}

LicenceVerdict CheckLicenceSignature(std::string_view text, const Ed25519PublicKey& key) {
  return CheckLicenceSignature(text, PublicKeys{key});
}

LicenceVerdict VerifyLicence(std::string_view text, const Ed25519PublicKey& key,
                             const ExpectedProduct& product, const HostFacts& host, int64_t now) {
  return VerifyLicence(text, PublicKeys{key}, product, host, now);
}

namespace {

// Whether now is more than kClockSlack before lastSeen. Both are any 64-bit
// time a caller gives: a last-seen time within the slack of the lowest one
// has no time before it, and is never subtracted from.
bool ClockSetBack(int64_t now, int64_t lastSeen) {
  if (lastSeen < std::numeric_limits<int64_t>::min() + kClockSlack) return false;
  return now < lastSeen - kClockSlack;
}

}  // namespace

LicenceVerdict VerifyLicence(std::string_view text, const PublicKeys& keys, const ExpectedProduct& product,
                             const HostFacts& host, int64_t now, const LicenceChecks& checks) {
  LicenceVerdict verdict = CheckLicenceSignature(text, keys);
  if (verdict.status != LicenceStatus::kValid) {
    verdict.licence = LicenceText();  // nothing unverified leaves
    return verdict;
  }
  const LicenceTerms& terms = verdict.licence.terms;

  FactState states[kIdentityFactCount];
  for (size_t f = 0; f < kIdentityFactCount; ++f) states[f] = JudgeHostFact(terms, f, host, &verdict.macAdapter);
  verdict.identity = JudgeIdentity(states, terms.policy);

  if (checks.revoked != nullptr && IsRevoked(*checks.revoked, ToHex(terms.serial, kSerialBytes)))
    verdict.status = LicenceStatus::kRevoked;
  else if (!product.Accepts(terms.product))
    verdict.status = LicenceStatus::kOtherProduct;
  else if (checks.hasLastSeen && ClockSetBack(now, checks.lastSeen))
    verdict.status = LicenceStatus::kClockSetBack;
  else if (now < terms.notBefore)
    verdict.status = LicenceStatus::kNotYetValid;
  else if (!terms.perpetual && now > terms.expires)
    verdict.status = LicenceStatus::kExpired;
  else if (!verdict.identity.match)
    verdict.status = LicenceStatus::kOtherMachine;
  return verdict;
}

}  // namespace tallyvar::licence
