// Whether a licence could carry an entitlement's terms: checked before the
// entitlement is recorded, so that no code is handed out whose every
// activation would fail. One rule for the command line and the desk.
#ifndef TALLYVAR_REGISTER_ENTITLEMENTTERMS_H_
#define TALLYVAR_REGISTER_ENTITLEMENTTERMS_H_

#include <cstdint>

#include "register/entitlements.h"

// Null when a licence issued at now could carry the terms; else the name of
// the licence's field that cannot ("holder" for the customer, "expires" for
// an expiry in the past, ...).
const char* EntitlementTermsFault(const EntitlementTerms& terms, int64_t now);

#endif  // TALLYVAR_REGISTER_ENTITLEMENTTERMS_H_
