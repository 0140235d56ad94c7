// What the C interface's opaque handles hold, and the guard every exported
// call runs its body in. Internal to the library.
//
// Each handle starts with a tag naming its kind, so that a live handle of the
// other kind (a result passed where a verifier belongs, easily done through
// ctypes or P/Invoke, where both are bare pointers) is refused with a status
// instead of being used. A freed handle's tag is cleared, but a freed or made
// up pointer cannot be detected in general: the header says so.
#ifndef TALLYVAR_CAPI_HANDLES_H_
#define TALLYVAR_CAPI_HANDLES_H_

#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "capi/tallyvar.h"
#include "licence/ed25519.h"
#include "licence/revocation.h"
#include "licence/verify.h"

namespace tallyvar::capi {

enum class HandleKind : uint32_t {
  kFreed = 0,
  kVerifier = 0x54565652,  // "RVVT"
  kResult = 0x54565253,    // "SRVT"
  kActivation = 0x54564341,  // "ACVT"
};

// What a verifier holds. The handle types of the header are never defined:
// a handle points at one of these, so that the library's own layout stays
// out of its interface (and out of the ABI baseline).
struct Verifier {
  HandleKind kind = HandleKind::kVerifier;
  tallyvar::licence::PublicKeys keys;
  // Unset until the application names its product or asks for any.
  std::optional<tallyvar::licence::ExpectedProduct> product;
  std::optional<tallyvar::licence::RevocationList> revoked;
  int64_t now = TALLYVAR_CLOCK;
  int64_t lastSeen = TALLYVAR_CLOCK;
};

struct Result {
  HandleKind kind = HandleKind::kResult;
  int status = TALLYVAR_LICENCE_UNREADABLE;
  tallyvar::licence::LicenceVerdict verdict;
  // The strings the accessors hand out, made once so that their pointers
  // live as long as the result.
  std::string features;
  std::string serial;
  std::string adapterDescription;  // UTF-8
};

// What the licence desk answered an activation: its licence, or its refusal.
struct Activation {
  HandleKind kind = HandleKind::kActivation;
  int status = TALLYVAR_OK;  // as tallyvar_activate returned it
  bool refused = false;
  std::string licence;
  int64_t machine = 0, seatsUsed = 0, seats = 0;
  bool known = false;
  std::string error, message;  // refused: the desk's error name and its words
};

inline Verifier* Body(tallyvar_verifier* handle) { return reinterpret_cast<Verifier*>(handle); }
inline const Verifier* Body(const tallyvar_verifier* handle) { return reinterpret_cast<const Verifier*>(handle); }
inline Result* Body(tallyvar_result* handle) { return reinterpret_cast<Result*>(handle); }
inline const Result* Body(const tallyvar_result* handle) { return reinterpret_cast<const Result*>(handle); }
inline Activation* Body(tallyvar_activation* handle) { return reinterpret_cast<Activation*>(handle); }
inline const Activation* Body(const tallyvar_activation* handle) {
  return reinterpret_cast<const Activation*>(handle);
}
inline tallyvar_activation* Handle(Activation* body) { return reinterpret_cast<tallyvar_activation*>(body); }
inline tallyvar_verifier* Handle(Verifier* body) { return reinterpret_cast<tallyvar_verifier*>(body); }
inline tallyvar_result* Handle(Result* body) { return reinterpret_cast<tallyvar_result*>(body); }

}  // namespace tallyvar::capi

namespace tallyvar::capi {

// TALLYVAR_OK when handle is a live handle of kind, TALLYVAR_E_NULL for null,
// TALLYVAR_E_HANDLE for another kind. The tag is read as bytes: the caller's
// pointer may be of either handle type.
template <typename Handle>
int CheckHandle(const Handle* handle, HandleKind kind) {
  if (handle == nullptr) return TALLYVAR_E_NULL;
  HandleKind tag;
  std::memcpy(&tag, static_cast<const void*>(handle), sizeof tag);
  return tag == kind ? TALLYVAR_OK : TALLYVAR_E_HANDLE;
}

inline int CheckVerifier(const tallyvar_verifier* verifier) { return CheckHandle(verifier, HandleKind::kVerifier); }
inline int CheckResult(const tallyvar_result* result) { return CheckHandle(result, HandleKind::kResult); }
inline int CheckActivation(const tallyvar_activation* activation) {
  return CheckHandle(activation, HandleKind::kActivation);
}

// Runs body (returning a status) so that no exception leaves the library:
// running out of memory is TALLYVAR_E_MEMORY, anything else
// TALLYVAR_E_INTERNAL.
template <typename Body>
int Guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return TALLYVAR_E_MEMORY;
  } catch (...) {
    return TALLYVAR_E_INTERNAL;
  }
}

// The status code of a verdict.
int StatusOf(tallyvar::licence::LicenceStatus status);

}  // namespace tallyvar::capi

#endif  // TALLYVAR_CAPI_HANDLES_H_
