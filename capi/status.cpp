// The interface's version and the texts of its status codes.
#include "capi/handles.h"
#include "capi/tallyvar.h"

using tallyvar::licence::LicenceStatus;
using tallyvar::licence::LicenceStatusText;

namespace tallyvar::capi {

int StatusOf(LicenceStatus status) {
  switch (status) {
    case LicenceStatus::kValid: return TALLYVAR_OK;
    case LicenceStatus::kUnreadable: return TALLYVAR_LICENCE_UNREADABLE;
    case LicenceStatus::kUnknownKey: return TALLYVAR_LICENCE_UNKNOWN_KEY;
    case LicenceStatus::kForged: return TALLYVAR_LICENCE_FORGED;
    case LicenceStatus::kRevoked: return TALLYVAR_LICENCE_REVOKED;
    case LicenceStatus::kOtherProduct: return TALLYVAR_LICENCE_OTHER_PRODUCT;
    case LicenceStatus::kClockSetBack: return TALLYVAR_LICENCE_CLOCK_SET_BACK;
    case LicenceStatus::kNotYetValid: return TALLYVAR_LICENCE_NOT_YET_VALID;
    case LicenceStatus::kExpired: return TALLYVAR_LICENCE_EXPIRED;
    case LicenceStatus::kOtherMachine: return TALLYVAR_LICENCE_OTHER_MACHINE;
  }
  return TALLYVAR_E_INTERNAL;
}

}  // namespace tallyvar::capi

extern "C" {

int TALLYVAR_CALL tallyvar_abi_version(void) { return TALLYVAR_ABI_VERSION; }

const char* TALLYVAR_CALL tallyvar_version(void) { return TALLYVAR_PRODUCT_VERSION; }

const char* TALLYVAR_CALL tallyvar_status_text(int status) {
  // The verdicts in the licence library's own words, so that the command
  // line and every application name a verdict alike.
  switch (status) {
    case TALLYVAR_OK: return LicenceStatusText(LicenceStatus::kValid);
    case TALLYVAR_LICENCE_UNREADABLE: return LicenceStatusText(LicenceStatus::kUnreadable);
    case TALLYVAR_LICENCE_UNKNOWN_KEY: return LicenceStatusText(LicenceStatus::kUnknownKey);
    case TALLYVAR_LICENCE_FORGED: return LicenceStatusText(LicenceStatus::kForged);
    case TALLYVAR_LICENCE_REVOKED: return LicenceStatusText(LicenceStatus::kRevoked);
    case TALLYVAR_LICENCE_OTHER_PRODUCT: return LicenceStatusText(LicenceStatus::kOtherProduct);
    case TALLYVAR_LICENCE_CLOCK_SET_BACK: return LicenceStatusText(LicenceStatus::kClockSetBack);
    case TALLYVAR_LICENCE_NOT_YET_VALID: return LicenceStatusText(LicenceStatus::kNotYetValid);
    case TALLYVAR_LICENCE_EXPIRED: return LicenceStatusText(LicenceStatus::kExpired);
    case TALLYVAR_LICENCE_OTHER_MACHINE: return LicenceStatusText(LicenceStatus::kOtherMachine);
    case TALLYVAR_ACTIVATION_REFUSED: return "the licence desk refused the activation";
    case TALLYVAR_E_NULL: return "a required pointer is null";
    case TALLYVAR_E_HANDLE: return "a handle of the wrong kind";
    case TALLYVAR_E_ARGUMENT: return "a text is not UTF-8 or a value is out of range";
    case TALLYVAR_E_KEY: return "not a usable Ed25519 public key";
    case TALLYVAR_E_NO_KEY: return "the verifier holds no public key";
    case TALLYVAR_E_NO_PRODUCT: return "the verifier expects no product: set one, or any";
    case TALLYVAR_E_REVOCATION_LIST: return "the revocation list is unreadable, altered, or signed by a key not given";
    case TALLYVAR_E_FILE: return "the file does not exist or cannot be read";
    case TALLYVAR_E_FINGERPRINT: return "the fingerprint does not read";
    case TALLYVAR_E_HOST: return "this host's facts could not be read";
    case TALLYVAR_E_UNSUPPORTED: return "not in this build (this host's facts: Windows only)";
    case TALLYVAR_E_NO_TERMS: return "the licence did not verify: it has no terms to show";
    case TALLYVAR_E_NOT_FOUND: return "there is no such item";
    case TALLYVAR_E_BUFFER: return "the buffer is too small";
    case TALLYVAR_E_MEMORY: return "out of memory";
    case TALLYVAR_E_INTERNAL: return "an unexpected failure inside the library";
    case TALLYVAR_E_UNREACHABLE: return "the licence desk could not be reached, or did not answer in time";
    case TALLYVAR_E_DESK_ANSWER: return "the licence desk's answer is not one it gives";
  }
  return "unknown status";
}

}  // extern "C"
