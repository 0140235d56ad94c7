// Fuzz target for verifying from memory through the C interface.
//
// The input is a licence text, then optionally a NUL byte and a fingerprint
// text (without one, a fixed fingerprint is used). Whatever the bytes, the
// call must end in a status of its table: a verdict with a result, or
// TALLYVAR_E_FINGERPRINT without one; and the result's accessors must agree
// with the verdict (terms exactly when the signature verified, a feature
// only for a valid licence). The key is the licence fuzzers' own, whose
// private half nobody holds, so the seeds (licences) stop at the signature.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "capi/tallyvar.h"
#include "licence/fuzz/fuzzkey.h"

namespace {

const char kFingerprint[] = "FINGERPRINT:[\r\nNOT-A-SEALED-TEXT\r\n]";

tallyvar_verifier* MakeVerifier() {
  tallyvar_verifier* verifier = nullptr;
  const std::string pem = FuzzKey().Pem();
  if (tallyvar_verifier_new(&verifier) != TALLYVAR_OK ||
      tallyvar_verifier_add_key(verifier, pem.data(), pem.size()) != TALLYVAR_OK ||
      tallyvar_verifier_any_product(verifier) != TALLYVAR_OK ||
      tallyvar_verifier_set_time(verifier, 1800000000) != TALLYVAR_OK)
    std::abort();
  return verifier;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tallyvar_verifier* const verifier = MakeVerifier();
  const char* text = reinterpret_cast<const char*>(data);
  const void* nul = std::memchr(text, '\0', size);
  const size_t length = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - text) : size;
  const char* fingerprint = nul != nullptr ? text + length + 1 : kFingerprint;
  const size_t fingerprintLength = nul != nullptr ? size - length - 1 : sizeof kFingerprint - 1;

  tallyvar_result* result = nullptr;
  const int status = tallyvar_verify_fingerprint(verifier, text, length, fingerprint, fingerprintLength, &result);
  if (status == TALLYVAR_E_FINGERPRINT) {
    if (result != nullptr) std::abort();
    return 0;
  }
  if (status < TALLYVAR_OK || status > TALLYVAR_LICENCE_OTHER_MACHINE || result == nullptr) std::abort();
  if (tallyvar_result_status(result) != status) std::abort();
  const bool signedByKey = status == TALLYVAR_OK || status >= TALLYVAR_LICENCE_REVOKED;
  const char* product = nullptr;
  if ((tallyvar_result_product(result, &product) == TALLYVAR_OK) != signedByKey) std::abort();
  if (tallyvar_result_has_feature(result, "export") != 0 && status != TALLYVAR_OK) std::abort();
  if (tallyvar_result_free(result) != TALLYVAR_OK) std::abort();
  return 0;
}
