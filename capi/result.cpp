// The result handle: the verdict and, once the signature verified, the terms.
#include <algorithm>
#include <string>
#include <string_view>

#include "capi/handles.h"
#include "capi/tallyvar.h"
#include "capi/textinput.h"

using tallyvar::capi::Body;
using tallyvar::capi::CheckResult;
using tallyvar::capi::HandleKind;
using tallyvar::capi::IsUtf8;
using tallyvar::capi::Result;
using tallyvar::licence::FactState;
using tallyvar::licence::kIdentityFactCount;
using tallyvar::licence::kIdentityFacts;
using tallyvar::licence::LicenceStatus;
using tallyvar::licence::LicenceTerms;

namespace {

// TALLYVAR_OK when result is a result whose licence's signature verified.
int CheckTerms(const tallyvar_result* result) {
  if (const int rc = CheckResult(result); rc != TALLYVAR_OK) return rc;
  switch (Body(result)->verdict.status) {
    case LicenceStatus::kUnreadable:
    case LicenceStatus::kUnknownKey:
    case LicenceStatus::kForged:
      return TALLYVAR_E_NO_TERMS;
    default:
      return TALLYVAR_OK;
  }
}

// The accessors of one text: result checked, out-pointer checked, then set.
template <typename Get>
int Text(const tallyvar_result* result, const char** out, Get get) {
  if (const int rc = CheckTerms(result); rc != TALLYVAR_OK) return rc;
  if (out == nullptr) return TALLYVAR_E_NULL;
  *out = get(*Body(result)).c_str();
  return TALLYVAR_OK;
}

const LicenceTerms& Terms(const Result& result) { return result.verdict.licence.terms; }

int StateOf(FactState state) {
  switch (state) {
    case FactState::kSame: return TALLYVAR_FACT_SAME;
    case FactState::kChanged: return TALLYVAR_FACT_CHANGED;
    case FactState::kMissing: return TALLYVAR_FACT_MISSING;
    case FactState::kAdded: return TALLYVAR_FACT_ADDED;
    case FactState::kAbsent: return TALLYVAR_FACT_ABSENT;
  }
  return TALLYVAR_FACT_CHANGED;
}

}  // namespace

extern "C" {

int TALLYVAR_CALL tallyvar_result_free(tallyvar_result* result) {
  if (result == nullptr) return TALLYVAR_OK;
  if (const int rc = CheckResult(result); rc != TALLYVAR_OK) return rc;
  Result* body = Body(result);
  body->kind = HandleKind::kFreed;
  delete body;
  return TALLYVAR_OK;
}

int TALLYVAR_CALL tallyvar_result_status(const tallyvar_result* result) {
  if (const int rc = CheckResult(result); rc != TALLYVAR_OK) return rc;
  return Body(result)->status;
}

int TALLYVAR_CALL tallyvar_result_has_feature(const tallyvar_result* result, const char* name) {
  if (const int rc = CheckResult(result); rc != TALLYVAR_OK) return rc;
  if (name == nullptr) return TALLYVAR_E_NULL;
  if (!IsUtf8(name)) return TALLYVAR_E_ARGUMENT;
  if (Body(result)->status != TALLYVAR_OK) return 0;
  // Strictly ascending; compared as views, so that nothing is allocated and
  // nothing can throw.
  const auto& features = Terms(*Body(result)).features;
  const auto less = [](std::string_view a, std::string_view b) { return a < b; };
  return std::binary_search(features.begin(), features.end(), std::string_view(name), less) ? 1 : 0;
}

int TALLYVAR_CALL tallyvar_result_features(const tallyvar_result* result, const char** features) {
  return Text(result, features, [](const Result& r) -> const std::string& { return r.features; });
}

int TALLYVAR_CALL tallyvar_result_customer(const tallyvar_result* result, const char** customer) {
  return Text(result, customer, [](const Result& r) -> const std::string& { return Terms(r).holder; });
}

int TALLYVAR_CALL tallyvar_result_product(const tallyvar_result* result, const char** product) {
  return Text(result, product, [](const Result& r) -> const std::string& { return Terms(r).product; });
}

int TALLYVAR_CALL tallyvar_result_serial(const tallyvar_result* result, const char** serial) {
  return Text(result, serial, [](const Result& r) -> const std::string& { return r.serial; });
}

int TALLYVAR_CALL tallyvar_result_expires(const tallyvar_result* result, int64_t* expires) {
  if (const int rc = CheckTerms(result); rc != TALLYVAR_OK) return rc;
  if (expires == nullptr) return TALLYVAR_E_NULL;
  *expires = Terms(*Body(result)).perpetual ? TALLYVAR_NEVER : Terms(*Body(result)).expires;
  return TALLYVAR_OK;
}

int TALLYVAR_CALL tallyvar_result_not_before(const tallyvar_result* result, int64_t* not_before) {
  if (const int rc = CheckTerms(result); rc != TALLYVAR_OK) return rc;
  if (not_before == nullptr) return TALLYVAR_E_NULL;
  *not_before = Terms(*Body(result)).notBefore;
  return TALLYVAR_OK;
}

int TALLYVAR_CALL tallyvar_result_key_id(const tallyvar_result* result, const char** key_id) {
  if (const int rc = CheckResult(result); rc != TALLYVAR_OK) return rc;
  if (key_id == nullptr) return TALLYVAR_E_NULL;
  if (Body(result)->verdict.status != LicenceStatus::kUnknownKey) return TALLYVAR_E_NOT_FOUND;
  *key_id = Body(result)->verdict.keyId.c_str();
  return TALLYVAR_OK;
}

int TALLYVAR_CALL tallyvar_result_fact(const tallyvar_result* result, size_t index, const char** name,
                                       int* state) {
  if (const int rc = CheckTerms(result); rc != TALLYVAR_OK) return rc;
  if (index >= kIdentityFactCount) return TALLYVAR_E_NOT_FOUND;
  if (name != nullptr) *name = kIdentityFacts[index].name;
  if (state != nullptr) *state = StateOf(Body(result)->verdict.identity.states[index]);
  return TALLYVAR_OK;
}

int TALLYVAR_CALL tallyvar_result_adapter(const tallyvar_result* result, unsigned* index, const char** description,
                                          const char** mac) {
  if (const int rc = CheckTerms(result); rc != TALLYVAR_OK) return rc;
  const auto& adapter = Body(result)->verdict.macAdapter;
  if (!adapter) return TALLYVAR_E_NOT_FOUND;
  if (index != nullptr) *index = adapter->index;
  if (description != nullptr) *description = Body(result)->adapterDescription.c_str();
  if (mac != nullptr) *mac = adapter->mac.c_str();
  return TALLYVAR_OK;
}

}  // extern "C"
