#include "register/issuerecorded.h"

#include <utility>

#include "licence/hex.h"
#include "licence/issue.h"

using namespace tallyvar::licence;

IssuedRecord IssueRecorded(Register& reg, const Keys& fingerprint, const AddOptions& add, const LicenceTerms& terms,
                           const Ed25519PrivateKey& key, const SeatRule& seat) {
  IssuedRecord issued;
  issued.added = reg.Add(fingerprint, add, terms.issued);
  if (!issued.added.machine) {
    std::string ids;
    for (const Candidate& c : issued.added.matches) ids += (ids.empty() ? "" : ", ") + std::to_string(c.machine.id);
    throw RegisterRefusal(RegisterRefusal::kAmbiguous,
                          "the request matches machines " + ids + "; name one with --machine ID");
  }
  LicenceRecord& record = issued.licence;
  SeatDecision decision = seat(issued.added);
  record.seat = decision.seat;
  issued.superseded = std::move(decision.superseded);
  std::string text, error;
  if (!IssueLicence(terms, fingerprint, key, &text, &error)) throw LicenceTermsRefused(error);
  LicenceText read;
  if (ReadLicenceText(text, &read) != LicenceReadCode::kRead)
    throw LicenceTermsRefused("the licence signed does not read back");
  Ed25519PublicKey publicKey;
  if (key.PublicKey(&publicKey)) record.keyId = publicKey.KeyId();
  record.serial = ToHex(read.terms.serial, kSerialBytes);
  record.customer = add.customer;
  record.product = terms.product;
  record.machine = *issued.added.machine;
  record.request = issued.added.request;
  record.issued = terms.issued;
  record.terms = text;
  reg.RecordLicence(record);
  return issued;
}
