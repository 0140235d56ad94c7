// Activation at the vendor's licence desk through the C interface: the same
// steps as `tallyvar activate` (licence/activatehost.h), the licence judged
// as tallyvar_verify judges it.
#include <memory>
#include <string>

#include "capi/handles.h"
#include "capi/tallyvar.h"
#include "capi/textinput.h"
#include "licence/activation.h"
#ifdef _WIN32
#include "capi/hostlock.h"
#include "licence/activatehost.h"
#endif

using tallyvar::capi::Activation;
using tallyvar::capi::Body;
using tallyvar::capi::CheckActivation;
using tallyvar::capi::CheckVerifier;
using tallyvar::capi::Guarded;
using tallyvar::capi::HandleKind;
using tallyvar::capi::IsUtf8;

namespace {

int Activate(const tallyvar_verifier* verifier, const char* server, const char* code,
             tallyvar_activation** activation) {
  if (activation == nullptr) return TALLYVAR_E_NULL;
  *activation = nullptr;
  if (const int rc = CheckVerifier(verifier); rc != TALLYVAR_OK) return rc;
  if (server == nullptr || code == nullptr) return TALLYVAR_E_NULL;
  if (Body(verifier)->keys.empty()) return TALLYVAR_E_NO_KEY;
  if (!Body(verifier)->product) return TALLYVAR_E_NO_PRODUCT;
  std::string why;
  if (!IsUtf8(server) || tallyvar::licence::ActivationUrl(server, &why).empty() ||
      !tallyvar::licence::ActivationCodeProblem(code).empty())
    return TALLYVAR_E_ARGUMENT;
#ifdef _WIN32
  using tallyvar::licence::HostActivationFailure;
  tallyvar::licence::HostActivation asked;
  {
    std::lock_guard<std::mutex> lock(tallyvar::capi::HostFactsLock());
    asked = tallyvar::licence::ActivateThisHost(server, code);
  }
  auto made = std::make_unique<Activation>();
  switch (asked.failure) {
    case HostActivationFailure::kNone: {
      made->licence = asked.answer.licence;
      made->machine = asked.answer.machine;
      made->known = asked.answer.known;
      made->seatsUsed = asked.answer.seatsUsed;
      made->seats = asked.answer.seats;
      tallyvar_result* result = nullptr;
      made->status = tallyvar_verify(verifier, made->licence.data(), made->licence.size(), &result);
      tallyvar_result_free(result);
      if (made->status < 0) return made->status;  // the host's facts could not be read
      break;
    }
    case HostActivationFailure::kRefused:
      made->status = TALLYVAR_ACTIVATION_REFUSED;
      made->refused = true;
      made->error = asked.answer.error;
      made->message = asked.answer.message;
      break;
    case HostActivationFailure::kServer: return TALLYVAR_E_ARGUMENT;
    case HostActivationFailure::kGather: return TALLYVAR_E_HOST;
    case HostActivationFailure::kUnreachable: return TALLYVAR_E_UNREACHABLE;
    case HostActivationFailure::kMalformed: return TALLYVAR_E_DESK_ANSWER;
  }
  const int status = made->status;
  *activation = tallyvar::capi::Handle(made.release());
  return status;
#else
  return TALLYVAR_E_UNSUPPORTED;
#endif
}

}  // namespace

extern "C" {

int TALLYVAR_CALL tallyvar_activate(const tallyvar_verifier* verifier, const char* server, const char* code,
                                    tallyvar_activation** activation) {
  return Guarded([&] { return Activate(verifier, server, code, activation); });
}

int TALLYVAR_CALL tallyvar_activation_free(tallyvar_activation* activation) {
  if (activation == nullptr) return TALLYVAR_OK;
  if (const int rc = CheckActivation(activation); rc != TALLYVAR_OK) return rc;
  Activation* body = Body(activation);
  body->kind = HandleKind::kFreed;
  delete body;
  return TALLYVAR_OK;
}

int TALLYVAR_CALL tallyvar_activation_status(const tallyvar_activation* activation) {
  if (const int rc = CheckActivation(activation); rc != TALLYVAR_OK) return rc;
  return Body(activation)->status;
}

int TALLYVAR_CALL tallyvar_activation_licence(const tallyvar_activation* activation, const char** licence,
                                              size_t* length) {
  if (const int rc = CheckActivation(activation); rc != TALLYVAR_OK) return rc;
  if (licence == nullptr) return TALLYVAR_E_NULL;
  const Activation& body = *Body(activation);
  if (body.refused) return TALLYVAR_E_NOT_FOUND;
  *licence = body.licence.c_str();
  if (length != nullptr) *length = body.licence.size();
  return TALLYVAR_OK;
}

int TALLYVAR_CALL tallyvar_activation_machine(const tallyvar_activation* activation, int64_t* machine, int* known,
                                              int64_t* seats_used, int64_t* seats) {
  if (const int rc = CheckActivation(activation); rc != TALLYVAR_OK) return rc;
  const Activation& body = *Body(activation);
  if (body.refused) return TALLYVAR_E_NOT_FOUND;
  if (machine != nullptr) *machine = body.machine;
  if (known != nullptr) *known = body.known ? 1 : 0;
  if (seats_used != nullptr) *seats_used = body.seatsUsed;
  if (seats != nullptr) *seats = body.seats;
  return TALLYVAR_OK;
}

int TALLYVAR_CALL tallyvar_activation_refusal(const tallyvar_activation* activation, const char** name,
                                              const char** message) {
  if (const int rc = CheckActivation(activation); rc != TALLYVAR_OK) return rc;
  const Activation& body = *Body(activation);
  if (!body.refused) return TALLYVAR_E_NOT_FOUND;
  if (name != nullptr) *name = body.error.c_str();
  if (message != nullptr) *message = body.message.c_str();
  return TALLYVAR_OK;
}

}  // extern "C"
