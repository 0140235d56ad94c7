// The desk's answers: small functions from a request to an answer, with no
// socket in sight, so that the tests and the fuzz target reach every one of
// them directly. The HTTP owner (desk/server.h) turns the library's request
// into a DeskRequest and the DeskAnswer back.
//
//   GET  /                     the customer's page: the form
//   POST /                     the form's answer (multipart or urlencoded)
//   POST /licence              the licence shown on the answer, as a download
//   GET  /assets/NAME          the page's style sheet and script
//   POST /api/v1/activations   JSON: {"fingerprint": TEXT, "code": TEXT}
//   GET  /api/v1/revocations   the signed revocation list
//   /api/v1/machines, /api/v1/licences, /api/v1/entitlements, /api/v1/audit
//                              the staff's API (desk/staffapi.h)
//   /desk, /desk/...           the staff's pages (desk/staffpages.h)
//
// HEAD is GET without the body; OPTIONS names the methods a path allows.
// Every answer carries the same security headers (DeskHeaders).
#ifndef TALLYVAR_DESK_ANSWERS_H_
#define TALLYVAR_DESK_ANSWERS_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "desk/ratelimit.h"
#include "licence/ed25519.h"
#include "register/register.h"

struct DeskRequest {
  std::string method;       // as sent: GET, HEAD, POST, OPTIONS, ...
  std::string path;         // decoded, without the query
  std::string contentType;  // the Content-Type header, "" when none
  std::string body;         // as received (the API reads it)
  // A form's fields, from the body alone (urlencoded or multipart, the
  // owner's library parsed them; never the query string's); a file field's
  // content under its name.
  std::map<std::string, std::string> form;
  std::string client;  // the client's address, for the rate limit
  // The query string's parameters (the library decoded them; the first of
  // a repeated name).
  std::map<std::string, std::string> query;
  bool queryGiven = false;    // the target held a '?', whatever followed
  std::string authorization;  // the Authorization header, "" when none
  std::string cookie;         // the Cookie header, "" when none
  // Where a browser says the request comes from (the staff pages' forms
  // check them): the Host, Origin and Sec-Fetch-Site headers, "" when none.
  std::string host, origin, fetchSite;
};

struct DeskAnswer {
  int status = 200;
  std::string contentType;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // beyond DeskHeaders
};

// The headers every answer carries: a Content-Security-Policy that allows
// only the desk's own style sheet and script (no inline script, no
// framing, forms posting only here), nosniff, no referrer, no caching.
const std::vector<std::pair<std::string, std::string>>& DeskHeaders();

// A register for the duration of one call, from the owner's pool.
using RegisterUser = std::function<void(const std::function<void(Register&)>&)>;

struct DeskSettings {
  RegisterUser withRegister;
  const tallyvar::licence::Ed25519PrivateKey* key = nullptr;  // signs every licence
  std::function<int64_t()> now;  // seconds since 1970
  RateLimiter* failedCodes = nullptr;
  RateLimiter* failedSignIns = nullptr;  // the staff pages' sign-in form
  bool tls = false;  // served over HTTPS: the staff's cookie is Secure
};

// The error names of the API, each under its HTTP status; where one fits, a
// name of the command line's exit code table (cli_test holds them to it).
struct DeskErrorName {
  const char* name;
  int status;
};
extern const DeskErrorName kDeskErrors[];
extern const size_t kDeskErrorCount;

// An API error: {"error": name, "message": message} under the status of
// its name in kDeskErrors.
DeskAnswer JsonError(const char* name, const std::string& message);
// A JSON answer of status 200 from a JSON text.
DeskAnswer JsonAnswer(std::string json);
// 405 with Allow: a JSON error under /api/, else a page.
DeskAnswer MethodNotAllowed(const std::string& path, const char* allow);
// Whether the Content-Type names this media type (lower case), parameters
// aside.
bool ContentTypeIs(const std::string& contentType, std::string_view type);
// Whether the body is a form post (urlencoded or multipart).
bool IsFormPost(const DeskRequest& request);
// The current revocation list, signed with the desk's key, as text.
DeskAnswer RevocationListAnswer(const DeskSettings& settings);

class Desk {
 public:
  explicit Desk(DeskSettings settings) : settings_(std::move(settings)) {}
  DeskAnswer Answer(const DeskRequest& request) const;

  // The answer for a request the library refused before it reached Answer
  // (413 for a body over the limit, 400 for a malformed request): the same
  // headers and forms as ours.
  DeskAnswer LibraryRefusal(const std::string& path, int status) const;

 private:
  DeskAnswer Route(const DeskRequest& request) const;
  DeskAnswer Page(const DeskRequest& request) const;
  DeskAnswer FormAnswer(const DeskRequest& request) const;
  DeskAnswer Download(const DeskRequest& request) const;
  DeskAnswer ApiActivation(const DeskRequest& request) const;
  DeskAnswer ApiRevocations() const;

  DeskSettings settings_;
};

// The body limit the owner enforces (413 above it).
constexpr size_t kDeskBodyLimit = 64 * 1024;

#endif  // TALLYVAR_DESK_ANSWERS_H_
