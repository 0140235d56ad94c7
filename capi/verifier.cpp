// The verifier handle: keys, product, revocation list and time.
#include <string>
#include <string_view>

#include "capi/handles.h"
#include "capi/tallyvar.h"
#include "capi/textinput.h"

using tallyvar::capi::Body;
using tallyvar::capi::CheckVerifier;
using tallyvar::capi::Verifier;
using tallyvar::capi::Guarded;
using tallyvar::capi::HandleKind;
using tallyvar::capi::IsUtf8;
using tallyvar::capi::ReadNamedFile;
using tallyvar::licence::CheckRevocationList;
using tallyvar::licence::Ed25519PublicKey;
using tallyvar::licence::ExpectedProduct;
using tallyvar::licence::KeyReadCode;
using tallyvar::licence::kMaxKeyFileBytes;
using tallyvar::licence::kMaxRevocationBytes;
using tallyvar::licence::RevocationList;
using tallyvar::licence::RevocationStatus;

namespace {

int AddKey(Verifier* verifier, std::string_view pem) {
  // Larger than any key file: refused unread, as the command line does.
  if (pem.size() > kMaxKeyFileBytes) return TALLYVAR_E_KEY;
  Ed25519PublicKey key;
  if (Ed25519PublicKey::FromPem(pem, &key) != KeyReadCode::kRead) return TALLYVAR_E_KEY;
  verifier->keys.push_back(key);
  return TALLYVAR_OK;
}

int SetRevocationList(Verifier* verifier, std::string_view text) {
  if (verifier->keys.empty()) return TALLYVAR_E_NO_KEY;
  RevocationList list;
  if (CheckRevocationList(text, verifier->keys, &list, nullptr) != RevocationStatus::kTrusted)
    return TALLYVAR_E_REVOCATION_LIST;
  verifier->revoked = std::move(list);
  return TALLYVAR_OK;
}

}  // namespace

extern "C" {

int TALLYVAR_CALL tallyvar_verifier_new(tallyvar_verifier** verifier) {
  if (verifier == nullptr) return TALLYVAR_E_NULL;
  *verifier = nullptr;
  return Guarded([&] {
    *verifier = tallyvar::capi::Handle(new Verifier());
    return TALLYVAR_OK;
  });
}

int TALLYVAR_CALL tallyvar_verifier_free(tallyvar_verifier* verifier) {
  if (verifier == nullptr) return TALLYVAR_OK;
  if (const int rc = CheckVerifier(verifier); rc != TALLYVAR_OK) return rc;
  Verifier* body = Body(verifier);
  body->kind = HandleKind::kFreed;
  delete body;
  return TALLYVAR_OK;
}

int TALLYVAR_CALL tallyvar_verifier_add_key(tallyvar_verifier* verifier, const char* pem, size_t length) {
  if (const int rc = CheckVerifier(verifier); rc != TALLYVAR_OK) return rc;
  if (pem == nullptr) return TALLYVAR_E_NULL;
  return Guarded([&] { return AddKey(Body(verifier), std::string_view(pem, length)); });
}

int TALLYVAR_CALL tallyvar_verifier_add_key_file(tallyvar_verifier* verifier, const char* path) {
  if (const int rc = CheckVerifier(verifier); rc != TALLYVAR_OK) return rc;
  return Guarded([&] {
    std::string pem;
    if (const int rc = ReadNamedFile(path, kMaxKeyFileBytes, &pem); rc != TALLYVAR_OK) return rc;
    return AddKey(Body(verifier), pem);
  });
}

int TALLYVAR_CALL tallyvar_verifier_set_product(tallyvar_verifier* verifier, const char* product) {
  if (const int rc = CheckVerifier(verifier); rc != TALLYVAR_OK) return rc;
  if (product == nullptr) return TALLYVAR_E_NULL;
  if (*product == '\0' || !IsUtf8(product)) return TALLYVAR_E_ARGUMENT;
  return Guarded([&] {
    Body(verifier)->product.emplace(product);
    return TALLYVAR_OK;
  });
}

int TALLYVAR_CALL tallyvar_verifier_any_product(tallyvar_verifier* verifier) {
  if (const int rc = CheckVerifier(verifier); rc != TALLYVAR_OK) return rc;
  Body(verifier)->product.emplace(ExpectedProduct::Any());
  return TALLYVAR_OK;
}

int TALLYVAR_CALL tallyvar_verifier_set_revocation_list(tallyvar_verifier* verifier, const char* text,
                                                        size_t length) {
  if (const int rc = CheckVerifier(verifier); rc != TALLYVAR_OK) return rc;
  if (text == nullptr) return TALLYVAR_E_NULL;
  return Guarded([&] { return SetRevocationList(Body(verifier), std::string_view(text, length)); });
}

int TALLYVAR_CALL tallyvar_verifier_set_revocation_list_file(tallyvar_verifier* verifier, const char* path) {
  if (const int rc = CheckVerifier(verifier); rc != TALLYVAR_OK) return rc;
  return Guarded([&] {
    std::string text;
    if (const int rc = ReadNamedFile(path, kMaxRevocationBytes, &text); rc != TALLYVAR_OK) return rc;
    return SetRevocationList(Body(verifier), text);
  });
}

int TALLYVAR_CALL tallyvar_verifier_set_time(tallyvar_verifier* verifier, int64_t now) {
  if (const int rc = CheckVerifier(verifier); rc != TALLYVAR_OK) return rc;
  Body(verifier)->now = now;
  return TALLYVAR_OK;
}

int TALLYVAR_CALL tallyvar_verifier_set_last_seen(tallyvar_verifier* verifier, int64_t seen) {
  if (const int rc = CheckVerifier(verifier); rc != TALLYVAR_OK) return rc;
  Body(verifier)->lastSeen = seen;
  return TALLYVAR_OK;
}

}  // extern "C"
