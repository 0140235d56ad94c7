#include "licence/verify.h"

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
  }
  return "";
}

LicenceVerdict CheckLicenceSignature(std::string_view text, const Ed25519PublicKey& key) {
  LicenceVerdict verdict;
  verdict.readCode = ReadLicenceText(text, &verdict.licence, &verdict.readField);
  if (verdict.readCode != LicenceReadCode::kRead) {
    verdict.status = LicenceStatus::kUnreadable;
    return verdict;
  }
  verdict.status = key.Verify(verdict.licence.body, verdict.licence.signature)
                       ? LicenceStatus::kValid
                       : LicenceStatus::kForged;
  return verdict;
}

LicenceVerdict VerifyLicence(std::string_view text, const Ed25519PublicKey& key,
                             const ExpectedProduct& product, const HostFacts& host, int64_t now) {
  LicenceVerdict verdict = CheckLicenceSignature(text, key);
  if (verdict.status != LicenceStatus::kValid) {
    verdict.licence = LicenceText();  // nothing unverified leaves
    return verdict;
  }
  const LicenceTerms& terms = verdict.licence.terms;

  FactState states[kIdentityFactCount];
  for (size_t f = 0; f < kIdentityFactCount; ++f) states[f] = JudgeHostFact(terms, f, host, &verdict.macAdapter);
  verdict.identity = JudgeIdentity(states, terms.policy);

  if (!product.Accepts(terms.product))
    verdict.status = LicenceStatus::kOtherProduct;
  else if (now < terms.notBefore)
    verdict.status = LicenceStatus::kNotYetValid;
  else if (!terms.perpetual && now > terms.expires)
    verdict.status = LicenceStatus::kExpired;
  else if (!verdict.identity.match)
    verdict.status = LicenceStatus::kOtherMachine;
  return verdict;
}

}  // namespace tallyvar::licence
