// Fuzz target for the desk's answers: the request-to-answer layer, below
// the HTTP library (whose parser is not ours).
//
// The input is a request: its first byte picks the method, then NUL-separated
// the path, the Content-Type, the body, and further parts: "@A" and the
// Authorization header, "@C" and the Cookie header, "@O", "@H" and "@F"
// and the Origin, Host and Sec-Fetch-Site headers, "@Q" and a query
// parameter NAME=VALUE, or a form field NAME=VALUE. In the headers and
// values, "@STAFF", "@VIEWER", "@SESSION" and "@CSRF" stand for a live staff
// token, a viewer's, a signed-in session's id and its CSRF token, so that
// the staff's answers are reached past their doors. The register is an
// SQLite file of the fuzzer's own holding one entitlement of the code
// 0000-0000-0000-0000-0000-0000 (in the dictionary, as is a sealed
// fingerprint's frame). Every answer must have a status and a type (none for
// 204 and HEAD), an API error must be one JSON object with a known name,
// nothing given may come back as markup ("<x-fuzz" never appears in an HTML
// answer), and no token or session id is in an answer unless the request
// itself held it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "desk/answers.h"
#include "register/activationcode.h"
#include "register/entitlements.h"
#include "register/staff.h"

using namespace tallyvar::licence;

namespace {

struct Fixture {
  std::unique_ptr<Register> reg;
  Ed25519PrivateKey key;
  std::unique_ptr<Desk> desk;
  RateLimiter limiter{1000000, 60};
  RateLimiter signIns{1000000, 60};
  std::string staffToken, viewerToken, session, csrf;
};

// text with each stand-in replaced by the secret it names.
std::string WithSecrets(std::string text, const Fixture& f) {
  const std::pair<const char*, const std::string*> standIns[] = {
      {"@STAFF", &f.staffToken}, {"@VIEWER", &f.viewerToken}, {"@SESSION", &f.session}, {"@CSRF", &f.csrf}};
  for (const auto& [name, secret] : standIns)
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + secret->size()))
      text.replace(at, std::string_view(name).size(), *secret);
  return text;
}

// The one code of the fuzzer's entitlement: zeros and the check character.
std::string FixedCode() {
  const std::string alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  for (char c : alphabet) {
    std::string code = std::string(kActivationCodeCharacters - 1, '0') + c, read;
    if (ReadActivationCode(code, &read) == CodeReadCode::kRead) return code;
  }
  std::abort();
}

Fixture& TheFixture() {
  static Fixture* fixture = [] {
    auto* f = new Fixture;
    static const std::string path = "/tmp/desk_answer_fuzzer_" + std::to_string(getpid()) + ".sqlite";
    unlink(path.c_str());
    std::atexit([] {
      for (const char* end : {"", "-wal", "-shm"}) unlink((path + end).c_str());
    });
    f->reg = Register::Open(path, RegisterAccess::kCreate);
    f->reg->Db().Run("PRAGMA synchronous = OFF");
    if (!Ed25519PrivateKey::Generate(&f->key)) std::abort();
    f->reg->Transaction(true, [&] {
      EntitlementTerms terms;
      terms.customer = "Fuzz Ltd";
      terms.product = "Reports";
      terms.machines = 2;
      terms.days = 30;
      int64_t id = 0;
      CreateEntitlement(*f->reg, terms, 1000, &id);
      f->reg->Db().Run("UPDATE entitlements SET code_digest = $1", {ActivationCodeDigest(FixedCode())});
      f->staffToken = CreateStaffToken(*f->reg, "fuzz-staff", StaffRole::kStaff, 1000);
      f->viewerToken = CreateStaffToken(*f->reg, "fuzz-viewer", StaffRole::kViewer, 1000);
      f->session = StartStaffSession(*f->reg, *StaffTokenOf(*f->reg, f->staffToken, 1000), 1000);
    });
    f->csrf = StaffCsrfToken(f->session);
    DeskSettings settings;
    settings.withRegister = [f](const std::function<void(Register&)>& body) { body(*f->reg); };
    settings.key = &f->key;
    settings.now = [] { return int64_t{1800000000}; };
    settings.failedCodes = &f->limiter;
    settings.failedSignIns = &f->signIns;
    f->desk = std::make_unique<Desk>(std::move(settings));
    return f;
  }();
  return *fixture;
}

std::vector<std::string> Split(std::string_view data) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t nul = data.find('\0', start);
    parts.emplace_back(data.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
    if (nul == std::string_view::npos) return parts;
    start = nul + 1;
  }
}

bool KnownError(const std::string& name) {
  for (size_t i = 0; i < kDeskErrorCount; ++i)
    if (name == kDeskErrors[i].name) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 2 * kDeskBodyLimit) return 0;
  static const char* const kMethods[] = {"GET", "HEAD", "POST", "OPTIONS", "PUT", "DELETE", "PATCH", "TRACE"};
  Fixture& f = TheFixture();
  DeskRequest request;
  request.method = kMethods[data[0] % 8];
  const std::vector<std::string> parts = Split(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  request.path = parts[0];
  if (parts.size() > 1) request.contentType = parts[1];
  if (parts.size() > 2) request.body = parts[2];
  for (size_t i = 3; i < parts.size(); ++i) {
    const std::string part = WithSecrets(parts[i], f);
    const std::string kind = part.substr(0, 2);
    if (kind == "@A") {
      request.authorization = part.substr(2);
    } else if (kind == "@C") {
      request.cookie = part.substr(2);
    } else if (kind == "@O") {
      request.origin = part.substr(2);
    } else if (kind == "@H") {
      request.host = part.substr(2);
    } else if (kind == "@F") {
      request.fetchSite = part.substr(2);
    } else {
      const std::string field = kind == "@Q" ? part.substr(2) : part;
      const size_t eq = field.find('=');
      (kind == "@Q" ? request.query : request.form)
          .emplace(field.substr(0, eq), eq == std::string::npos ? std::string() : field.substr(eq + 1));
    }
  }
  request.client = "192.0.2.1";
  request.queryGiven = !request.query.empty();

  const DeskAnswer answer = f.desk->Answer(request);
  if (answer.status < 200 || answer.status > 599) std::abort();
  if (answer.status == 204 || request.method == "HEAD") {
    if (!answer.body.empty()) std::abort();
  } else if (answer.contentType.empty()) {
    std::abort();
  }
  if (answer.contentType == "application/json" && answer.status >= 400 && request.method != "HEAD") {
    const nlohmann::json error = nlohmann::json::parse(answer.body, nullptr, false);
    if (error.is_discarded() || !error.is_object() || error.size() != 2 || !error["error"].is_string() ||
        !KnownError(error["error"].get<std::string>()) || !error["message"].is_string())
      std::abort();
  }
  if (answer.contentType.rfind("text/html", 0) == 0 && answer.body.find("<x-fuzz") != std::string::npos)
    std::abort();
  // A secret comes back only where the request gave it (the customer's form
  // shows a refused fingerprint's text again, whatever it holds).
  std::string given = request.path + '\n' + request.body + '\n' + request.authorization + '\n' + request.cookie;
  for (const auto* fields : {&request.form, &request.query})
    for (const auto& [name, value] : *fields) given += '\n' + name + '=' + value;
  for (const std::string* secret : {&f.staffToken, &f.viewerToken, &f.session})
    if (answer.body.find(*secret) != std::string::npos && given.find(*secret) == std::string::npos) std::abort();
  for (const auto& header : answer.headers)
    if (header.first != "Set-Cookie" && header.second.find(f.session) != std::string::npos) std::abort();
  return 0;
}
