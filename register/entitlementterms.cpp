#include "register/entitlementterms.h"

#include <string>

using namespace tallyvar::licence;

const char* EntitlementTermsFault(const EntitlementTerms& terms, int64_t now) {
  LicenceTerms licence = EntitlementLicenceTerms(terms, now);
  // A key id and a request of the right form: the terms alone are judged.
  licence.keyId = std::string(kKeyIdDigits, '0');
  licence.request = "x";
  std::string body;
  size_t field = 0;
  if (WriteLicenceBody(licence, &body, &field)) return nullptr;
  return LicenceFieldName(field);
}
