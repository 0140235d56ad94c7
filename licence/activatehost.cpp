#include "licence/activatehost.h"

#include "collector/fingerprintframe.h"
#include "collector/khostfingerprint.h"
#include "collector/ktallyvar.h"
#include "foundation/kstring.h"
#include "win32/httppost.h"

namespace tallyvar::licence {

namespace {

// The window's three lines: what a customer would paste into the desk's page.
bool WindowFingerprint(std::string* text, std::string* why) {
  KTallyvar collector;
  if (collector.Gather(KTallyvar::kGatherStrict) != KTallyvar::kGathered) {
    *why = GatherFailedText(collector.GetFailedKey());
    return false;
  }
  KHostFingerPrint builder;
  KString sealed;
  if (!builder.Build(collector, sealed)) {
    *why = KTallyvar::kPackagingFailedText;
    return false;
  }
  *text = std::string(kFingerprintOpening) + "\r\n" + sealed.CStr() + "\r\n" + kFingerprintClosing;
  return true;
}

HostActivation Failed(HostActivationFailure failure, std::string why) {
  HostActivation result;
  result.failure = failure;
  result.why = std::move(why);
  return result;
}

}  // namespace

HostActivation ActivateThisHost(const std::string& server, const std::string& code) {
  std::string why;
  const std::string url = ActivationUrl(server, &why);
  if (url.empty()) return Failed(HostActivationFailure::kServer, why);
  if (const std::string problem = ActivationCodeProblem(code); !problem.empty())
    return Failed(HostActivationFailure::kServer, problem);
  std::string fingerprint;
  if (!WindowFingerprint(&fingerprint, &why)) return Failed(HostActivationFailure::kGather, why);

  HttpLimits limits;
  limits.answerBytes = kMaxActivationAnswer;
  const HttpPostResult posted = HttpPost(url, "application/json", ActivationRequest(fingerprint, code), limits);
  switch (posted.failure) {
    case HttpPostFailure::kNone: break;
    case HttpPostFailure::kUrl: return Failed(HostActivationFailure::kServer, posted.why);
    case HttpPostFailure::kUnreachable: return Failed(HostActivationFailure::kUnreachable, posted.why);
    case HttpPostFailure::kTooLarge: return Failed(HostActivationFailure::kMalformed, posted.why);
  }
  HostActivation result;
  result.answer = ReadActivationAnswer(static_cast<int>(posted.status), posted.body);
  switch (result.answer.kind) {
    case ActivationAnswerKind::kLicence: break;
    case ActivationAnswerKind::kRefusal: result.failure = HostActivationFailure::kRefused; break;
    case ActivationAnswerKind::kMalformed:
      result.failure = HostActivationFailure::kMalformed;
      result.why = result.answer.why;
      break;
  }
  return result;
}

}  // namespace tallyvar::licence
