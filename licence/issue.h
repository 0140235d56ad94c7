// Issuing a licence: the vendor's side of the loop.
#ifndef TALLYVAR_LICENCE_ISSUE_H_
#define TALLYVAR_LICENCE_ISSUE_H_

#include <string>

#include "licence/ed25519.h"
#include "licence/identity.h"
#include "licence/licencetext.h"

namespace tallyvar::licence {

// Signs a licence for the machine whose fingerprint holds `fingerprint`.
// From `terms` it takes the product, holder, dates, features (sorted and
// made unique here) and identity policy; it draws the serial and the salt,
// takes the request from the fingerprint's host.fpguid and binds the
// identity facts (licence/factbinding.h). The text is read back before it
// is returned, so only a licence the reader accepts leaves.
// A licence that could never be valid is refused: one that expires before
// its issue time, one whose fingerprint lacks more identity facts than the
// policy tolerates (each missing fact always differs), and one that requires
// a fact the fingerprint lacks.
// True with *text; false with *error (naming the field or fact, never a
// value) for terms the format cannot carry, a licence that could never be
// valid, a fingerprint without host.fpguid, or a failure of the random
// generator or the signature.
bool IssueLicence(LicenceTerms terms, const Keys& fingerprint, const Ed25519PrivateKey& key,
                  std::string* text, std::string* error);

}  // namespace tallyvar::licence

#endif  // TALLYVAR_LICENCE_ISSUE_H_
