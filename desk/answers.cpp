#include "desk/answers.h"

#include <exception>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "desk/activation.h"
#include "desk/assets.h"
#include "desk/page.h"
#include "desk/staffapi.h"
#include "desk/staffpages.h"
#include "licence/hex.h"
#include "licence/licencetext.h"
#include "licence/revocation.h"
#include "register/schema.h"

using namespace tallyvar::licence;
using Json = nlohmann::json;

namespace {

const char kJsonType[] = "application/json";
const char kTextType[] = "text/plain; charset=utf-8";
const char kApiPrefix[] = "/api/";

// The licence file's name, as the README names it.
const char kLicenceFileName[] = "licence.txt";

bool IsApi(const std::string& path) { return path.compare(0, sizeof kApiPrefix - 1, kApiPrefix) == 0; }

std::string Dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n"; }

int StatusOf(const char* name) {
  for (size_t i = 0; i < kDeskErrorCount; ++i)
    if (std::string_view(kDeskErrors[i].name) == name) return kDeskErrors[i].status;
  return 500;
}

// The error name and message of a refused activation.
const char* RefusalName(const Activation& a) {
  switch (a.refusal) {
    case ActivationRefusal::kNone: break;
    case ActivationRefusal::kFingerprint:
      switch (a.containerCode) {
        case kLicenceCrcError: return "crc";
        case kLicenceWrongHeaderOrTailer: return "markers";
        case kLicenceXmlParsingError: return "document";
        default: return "codec";
      }
    case ActivationRefusal::kCodeForm: return "code";
    case ActivationRefusal::kUnknownCode: return "no-record";
    case ActivationRefusal::kEndedCode: return "ended";
    case ActivationRefusal::kSeatLimit: return "seat-limit";
    case ActivationRefusal::kAmbiguous: return "ambiguous";
    case ActivationRefusal::kLicenceTerms: return "licence-terms";
  }
  return "internal";
}

bool IsCodeFailure(ActivationRefusal r) {
  return r == ActivationRefusal::kCodeForm || r == ActivationRefusal::kUnknownCode ||
         r == ActivationRefusal::kEndedCode;
}

std::string Field(const DeskRequest& request, const char* name) {
  const auto it = request.form.find(name);
  return it == request.form.end() ? std::string() : it->second;
}

// A form's text with each CR LF as LF. Browsers send every line break of a
// form's values as CR LF, whatever the page held, so the licence of the
// download button comes back with other line ends than the register keeps.
std::string WithLineFeeds(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') out += text[i];
  return out;
}

}  // namespace

DeskAnswer JsonError(const char* name, const std::string& message) {
  DeskAnswer answer;
  answer.status = StatusOf(name);
  answer.contentType = kJsonType;
  answer.body = Dump(Json{{"error", name}, {"message", message}});
  return answer;
}

DeskAnswer JsonAnswer(std::string json) {
  DeskAnswer answer;
  answer.contentType = kJsonType;
  answer.body = std::move(json);
  return answer;
}

DeskAnswer MethodNotAllowed(const std::string& path, const char* allow) {
  DeskAnswer answer = IsApi(path) ? JsonError("method", "this path allows " + std::string(allow))
                                  : HtmlAnswer(405, NoticePage("That is not something this page does."));
  answer.headers.emplace_back("Allow", allow);
  return answer;
}

bool ContentTypeIs(const std::string& contentType, std::string_view type) {
  // The media type, case-insensitively, before any parameter.
  size_t end = contentType.find(';');
  if (end == std::string::npos) end = contentType.size();
  while (end > 0 && contentType[end - 1] == ' ') --end;
  if (end != type.size()) return false;
  for (size_t i = 0; i < end; ++i)
    if (std::tolower(static_cast<unsigned char>(contentType[i])) != type[i]) return false;
  return true;
}

bool IsFormPost(const DeskRequest& request) {
  return ContentTypeIs(request.contentType, "multipart/form-data") ||
         ContentTypeIs(request.contentType, "application/x-www-form-urlencoded");
}

namespace {

// The activation of what was read: the register's connection is taken only
// for an input that reads, and only for the register's part.
Activation Activated(const DeskSettings& settings, const ActivationInput& input) {
  if (input.refused.refusal != ActivationRefusal::kNone) return input.refused;
  Activation a;
  settings.withRegister([&](Register& reg) { a = Activate(reg, input, *settings.key, settings.now()); });
  return a;
}

}  // namespace

const DeskErrorName kDeskErrors[] = {
    {"request", 400},        // a body or query not of the endpoint's form, or a request the library could not read
    {"unauthorized", 401},   // a staff endpoint without a token, or with one not (or no longer) valid
    {"forbidden", 403},      // a change asked by a viewer's token
    {"not-found", 404},      // no such path
    {"method", 405},         // not a method the path allows
    {"too-large", 413},      // a body over the limit
    {"content-type", 415},   // not the content type the path reads
    {"codec", 422},          // the fingerprint: no sealed text, or not one of ours
    {"crc", 422},            // the fingerprint was changed or copied wrongly
    {"markers", 422},        // the fingerprint's markers are missing
    {"document", 422},       // the fingerprint's document is not one sealing writes
    {"code", 422},           // the activation code is not a code (a typing mistake)
    {"no-record", 404},      // no entitlement has the code
    {"ended", 410},          // the entitlement has ended
    {"seat-limit", 409},     // every seat is in use
    {"ambiguous", 409},      // the fingerprint matches several machines
    {"transfer", 409},       // a retiring beyond the transfers the customer's licence allows
    {"revoked", 409},        // the licence a staff revoke names was revoked already
    {"licence-terms", 422},  // no licence can carry the terms for this fingerprint
    {"rate-limit", 429},     // too many failed codes from this address
    {"register", 503},       // the register cannot be used now
    {"internal", 500},
};
const size_t kDeskErrorCount = sizeof kDeskErrors / sizeof kDeskErrors[0];

const std::vector<std::pair<std::string, std::string>>& DeskHeaders() {
  static const std::vector<std::pair<std::string, std::string>> headers = {
      {"Content-Security-Policy",
       "default-src 'none'; style-src 'self'; script-src 'self'; img-src 'self'; connect-src 'self'; "
       "form-action 'self'; frame-ancestors 'none'; base-uri 'none'"},
      {"X-Content-Type-Options", "nosniff"},
      {"X-Frame-Options", "DENY"},
      {"Referrer-Policy", "no-referrer"},
      {"Cache-Control", "no-store"},
  };
  return headers;
}

DeskAnswer Desk::Answer(const DeskRequest& request) const {
  DeskAnswer answer = Route(request);
  if (request.method == "HEAD") answer.body.clear();
  return answer;
}

DeskAnswer Desk::Route(const DeskRequest& request) const {
  const std::string& path = request.path;
  const std::string& method = request.method;
  const bool head = method == "HEAD";
  const bool get = method == "GET" || head;
  const char* allow = nullptr;
  DeskAnswer answer;
  try {
    if (path == "/") {
      allow = "GET, HEAD, POST, OPTIONS";
      if (get) answer = Page(request);
      else if (method == "POST") answer = FormAnswer(request);
    } else if (path == "/licence") {
      allow = "POST, OPTIONS";
      if (method == "POST") answer = Download(request);
    } else if (const DeskAsset* asset = FindDeskAsset(path)) {
      allow = "GET, HEAD, OPTIONS";
      if (get) {
        answer.contentType = asset->type;
        answer.body = std::string(asset->bytes);
        answer.headers.emplace_back("Cache-Control", "public, max-age=3600");
      }
    } else if (path == "/api/v1/activations") {
      allow = "POST, OPTIONS";
      if (method == "POST") answer = ApiActivation(request);
    } else if (path == "/api/v1/revocations") {
      allow = "GET, HEAD, OPTIONS";
      if (get) answer = ApiRevocations();
    } else if (std::optional<DeskAnswer> staff = StaffApiAnswer(settings_, request)) {
      return *staff;
    } else if (std::optional<DeskAnswer> staff = StaffPageAnswer(settings_, request)) {
      return *staff;
    } else {
      return IsApi(path) ? JsonError("not-found", "there is no such endpoint")
                         : HtmlAnswer(404, NoticePage("There is no such page here."));
    }
    if (method == "OPTIONS") {
      answer = DeskAnswer();
      answer.status = 204;
      answer.headers.emplace_back("Allow", allow);
      return answer;
    }
    if (answer.contentType.empty()) return MethodNotAllowed(path, allow);
  } catch (const std::exception&) {
    // The register failed (its words may name its place: not shown).
    answer = IsApi(path) ? JsonError("register", "the register cannot be used now; try again later")
                         : HtmlAnswer(503, NoticePage("The licence desk cannot reach its register now. Please "
                                                      "try again in a few minutes."));
  }
  return answer;
}

DeskAnswer Desk::LibraryRefusal(const std::string& path, int status) const {
  if (status == 413)
    return IsApi(path) ? JsonError("too-large", "the request is larger than 64 KiB")
                       : HtmlAnswer(413, NoticePage("That was more than a fingerprint: the request is larger than "
                                                    "64 KiB."));
  return IsApi(path) ? JsonError("request", "the request could not be read")
                     : HtmlAnswer(status, NoticePage("The request could not be read."));
}

DeskAnswer Desk::Page(const DeskRequest&) const { return HtmlAnswer(200, FormPage(FormState())); }

DeskAnswer Desk::FormAnswer(const DeskRequest& request) const {
  if (!IsFormPost(request))
    return HtmlAnswer(415, NoticePage("The form's answer comes as a form post."));
  FormState state;
  state.fingerprint = Field(request, "fingerprint");
  // A chosen file wins over an empty text box.
  const std::string file = Field(request, "fingerprint_file");
  if (!file.empty()) state.fingerprint = file;
  const std::string code = Field(request, "code");
  if (const int64_t wait = settings_.failedCodes ? settings_.failedCodes->WaitFor(request.client, settings_.now()) : 0) {
    state.outcome = FormState::kRateLimited;
    state.message = "Too many codes that did not fit came from your address. Please wait " +
                    std::to_string(wait) + " seconds and try again.";
    DeskAnswer answer = HtmlAnswer(429, FormPage(state));
    answer.headers.emplace_back("Retry-After", std::to_string(wait));
    return answer;
  }
  Activation a = Activated(settings_, ReadActivationInput(state.fingerprint, code));
  if (IsCodeFailure(a.refusal) && settings_.failedCodes) settings_.failedCodes->Failed(request.client, settings_.now());
  state.activation = a;
  state.outcome = a.refusal == ActivationRefusal::kNone ? FormState::kActivated : FormState::kRefused;
  return HtmlAnswer(a.refusal == ActivationRefusal::kNone ? 200 : StatusOf(RefusalName(a)), FormPage(state));
}

DeskAnswer Desk::Download(const DeskRequest& request) const {
  if (!IsFormPost(request))
    return HtmlAnswer(415, NoticePage("The download comes from the answer's button."));
  // Only a licence the register holds, exactly as it issued it, goes back.
  const std::string text = WithLineFeeds(Field(request, "licence"));
  LicenceText read;
  bool held = false;
  if (ReadLicenceText(text, &read) == LicenceReadCode::kRead) {
    const std::string serial = ToHex(read.terms.serial, kSerialBytes);
    settings_.withRegister([&](Register& reg) {
      reg.Transaction(false, [&] {
        const SqlRows rows = reg.Db().Run("SELECT terms FROM licences WHERE serial = $1", {serial});
        held = !rows.empty() && rows[0][0] && *rows[0][0] == text;
      });
    });
  }
  if (!held) return HtmlAnswer(404, NoticePage("That is not a licence this desk issued."));
  DeskAnswer answer;
  answer.contentType = kTextType;
  answer.body = text;
  answer.headers.emplace_back("Content-Disposition", std::string("attachment; filename=\"") + kLicenceFileName + "\"");
  return answer;
}

DeskAnswer Desk::ApiActivation(const DeskRequest& request) const {
  if (!ContentTypeIs(request.contentType, "application/json"))
    return JsonError("content-type", "send the request as application/json");
  // Two texts in one object: any deeper nesting is refused while parsing.
  bool tooDeep = false;
  const Json body = Json::parse(
      request.body,
      [&tooDeep](int depth, Json::parse_event_t, Json&) {
        if (depth > 1) tooDeep = true;
        return depth <= 1;
      },
      false);
  if (body.is_discarded() || tooDeep || !body.is_object() || !body.contains("fingerprint") ||
      !body.contains("code") || !body["fingerprint"].is_string() || !body["code"].is_string() || body.size() != 2)
    return JsonError("request", "send one JSON object with the texts \"fingerprint\" and \"code\"");
  if (const int64_t wait = settings_.failedCodes ? settings_.failedCodes->WaitFor(request.client, settings_.now()) : 0) {
    DeskAnswer answer = JsonError("rate-limit", "too many codes that did not fit came from this address; wait " +
                                                    std::to_string(wait) + " seconds");
    answer.headers.emplace_back("Retry-After", std::to_string(wait));
    return answer;
  }
  const Activation a = Activated(settings_, ReadActivationInput(body["fingerprint"].get_ref<const std::string&>(),
                                                                body["code"].get_ref<const std::string&>()));
  if (IsCodeFailure(a.refusal) && settings_.failedCodes) settings_.failedCodes->Failed(request.client, settings_.now());
  if (a.refusal != ActivationRefusal::kNone) return JsonError(RefusalName(a), a.message);
  Json changed = Json::array();
  for (const ChangedFact& c : a.changed) changed.push_back({{"fact", c.fact}, {"before", c.before}, {"after", c.after}});
  DeskAnswer answer;
  answer.contentType = kJsonType;
  answer.body = Dump(Json{{"licence", a.licence},
                          {"serial", a.serial},
                          {"machine", a.machine},
                          {"verdict", a.known ? "known" : "new"},
                          {"changed", changed},
                          {"superseded", a.superseded},
                          {"seats_used", a.seatsUsed},
                          {"seats", a.seats}});
  return answer;
}

DeskAnswer Desk::ApiRevocations() const { return RevocationListAnswer(settings_); }

DeskAnswer RevocationListAnswer(const DeskSettings& settings) {
  std::vector<std::string> serials;
  const int64_t now = settings.now();
  settings.withRegister([&](Register& reg) { reg.Transaction(false, [&] { serials = reg.RevokedSerials(now); }); });
  std::string text, error;
  if (!IssueRevocationList(now, serials, *settings.key, &text, &error))
    return JsonError("internal", "the revocation list could not be signed");
  DeskAnswer answer;
  answer.contentType = kTextType;
  answer.body = text;
  return answer;
}
