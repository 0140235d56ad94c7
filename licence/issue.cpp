#include "licence/issue.h"

#include <algorithm>
#include <vector>

#include "licence/cryptoprimitives.h"
#include "licence/factbinding.h"

namespace tallyvar::licence {

namespace {

const char kRequestFact[] = "host.fpguid";

}  // namespace

bool IssueLicence(LicenceTerms terms, const Keys& fingerprint, const Ed25519PrivateKey& key,
                  std::string* text, std::string* error) {
  const std::string* request = FindFact(fingerprint, kRequestFact);
  if (request == nullptr) {
    *error = std::string("the fingerprint has no ") + kRequestFact;
    return false;
  }
  if (!terms.perpetual && terms.expires < terms.notBefore) {
    *error = "the licence would expire before it becomes valid";
    return false;
  }
  if (!terms.perpetual && terms.expires < terms.issued) {
    *error = "the licence would have expired before it was issued";
    return false;
  }
  const std::vector<size_t> missing = MissingIdentityFacts(fingerprint);
  if (missing.size() > static_cast<size_t>(terms.policy.tolerate)) {
    *error = "the fingerprint lacks " + IdentityFactNames(missing) + ", more than the tolerance of " +
             std::to_string(terms.policy.tolerate) + ": the licence could never be valid";
    return false;
  }
  for (size_t f : missing) {
    if (!terms.policy.required[f]) continue;
    *error = "the fingerprint lacks " + std::string(kIdentityFacts[f].name) +
             ", which the licence requires: it could never be valid";
    return false;
  }
  Ed25519PublicKey pub;
  if (!key.PublicKey(&pub) || (terms.keyId = pub.KeyId()).empty()) {
    *error = "the key's id could not be made";
    return false;
  }
  terms.format = 2;
  terms.request = *request;
  for (std::string& digest : terms.factDigests) digest.clear();
  std::sort(terms.features.begin(), terms.features.end());
  terms.features.erase(std::unique(terms.features.begin(), terms.features.end()),
                       terms.features.end());
  if (!crypto::RandomBytes(terms.serial, kSerialBytes) || !crypto::RandomBytes(terms.salt, kSaltBytes)) {
    *error = "no random bytes for the serial and salt";
    return false;
  }
  for (size_t f = 0; f < kIdentityFactCount; ++f) {
    const std::string* value = FindIdentityValue(fingerprint, kIdentityFacts[f].name);
    if (value == nullptr) continue;  // bound as absent: it always counts as differing
    terms.factDigests[f] = FactDigest(terms.salt, kIdentityFacts[f].name, *value);
    if (terms.factDigests[f].empty()) {
      *error = "SHA-256 failed";
      return false;
    }
  }

  std::string body;
  size_t field = 0;
  if (!WriteLicenceBody(terms, &body, &field)) {
    *error = std::string("the licence's field '") + LicenceFieldName(field) +
             "' cannot hold that value (see the licence format)";
    return false;
  }
  uint8_t signature[kEd25519SignatureBytes];
  if (!key.Sign(body, signature)) {
    *error = "the signature failed";
    return false;
  }
  std::string framed = FramedLicence(body, signature);
  *text = std::move(framed);
  return true;
}

}  // namespace tallyvar::licence
