// The customer's side of the licence desk's activation call, as texts: the
// request a machine sends and the desk's answer read back. No socket here
// (win32/httppost.h posts; licence/activatehost.h puts the steps together),
// so that the tests and the fuzz target reach the reader directly.
//
//   POST {SERVER}/api/v1/activations   {"fingerprint": TEXT, "code": CODE}
//   200  {"licence": TEXT, "machine": N, "verdict": "new" | "known",
//         "changed": [{"fact": NAME, "before": TEXT, "after": TEXT}, ...],
//         "seats_used": N, "seats": N}
//   4xx or 5xx  {"error": NAME, "message": TEXT}
//
// The answer comes from a server, which may be anybody's: it is read in time
// and memory linear in its size and at most kMaxActivationAnswer bytes, one
// JSON object (nlohmann-json, at most three levels deep), every field the
// answer needs present and of its type; fields beyond those are ignored, so
// that a desk may add some. Any other answer is malformed, with the reason
// in our own words. The texts an answer carries are outside text: escape
// them to print them.
#ifndef TALLYVAR_LICENCE_ACTIVATION_H_
#define TALLYVAR_LICENCE_ACTIVATION_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallyvar::licence {

// The largest answer read; a longer one is malformed unread.
constexpr size_t kMaxActivationAnswer = 64 * 1024;
// The path under the server's URL that activations are posted to.
constexpr char kActivationPath[] = "/api/v1/activations";
// An activation code as typed: 1 to this many bytes.
constexpr size_t kMaxActivationCode = 64;
// A server URL: at most this many bytes.
constexpr size_t kMaxServerUrl = 2048;

// "" when code may be sent as an activation code (printable ASCII without
// spaces, 1 to kMaxActivationCode bytes; the desk judges the rest), else why
// not. The reason never holds the code: it is a secret.
std::string ActivationCodeProblem(std::string_view code);

// The URL that activations are posted to, from the desk's address as the
// customer was given it: "http://HOST[:PORT][/PATH]" or "https://...", any
// "/" at its end dropped, then kActivationPath. "" with *why when server is
// no such URL (another scheme, a user name or password, a query or
// fragment, a space or control byte, too long). why never quotes server.
std::string ActivationUrl(std::string_view server, std::string* why);

// True when server is an http:// URL of a host other than this one
// ("localhost", 127.x.x.x, [::1]): the code would cross a network unencrypted.
bool SendsInTheClear(std::string_view server);

// The request body: {"fingerprint":TEXT,"code":CODE}, in this order.
std::string ActivationRequest(std::string_view fingerprint, std::string_view code);

// A fact of a known machine that changed since the desk last saw it.
struct ActivationChange {
  std::string fact, before, after;
};

enum class ActivationAnswerKind {
  kLicence,    // 200 with a licence
  kRefusal,    // an error status with the desk's error object
  kMalformed,  // anything else
};

struct ActivationAnswer {
  ActivationAnswerKind kind = ActivationAnswerKind::kMalformed;
  int status = 0;  // the HTTP status
  // kMalformed: why, in our own words.
  std::string why;
  // kRefusal: the error's name (1 to 32 of a-z 0-9 -) and the desk's message.
  std::string error, message;
  // kLicence:
  std::string licence;  // not yet read as a licence: the caller judges it
  int64_t machine = 0;
  bool known = false;  // "known": the register knew the machine, no seat taken
  std::vector<ActivationChange> changed;
  int64_t seatsUsed = 0, seats = 0;
};

// Reads the desk's answer of HTTP status status. Never throws but for
// std::bad_alloc.
ActivationAnswer ReadActivationAnswer(int status, std::string_view body);

}  // namespace tallyvar::licence

#endif  // TALLYVAR_LICENCE_ACTIVATION_H_
