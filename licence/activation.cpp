#include "licence/activation.h"

#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "licence/licencetext.h"

namespace tallyvar::licence {

namespace {

using Json = nlohmann::json;

// The answer's levels: the object, "changed", its entries, their fields.
constexpr int kMaxDepth = 3;
constexpr size_t kMaxErrorName = 32;
constexpr size_t kMaxMessage = 4096;
constexpr size_t kMaxChanges = 16;
constexpr size_t kMaxChangeText = 256;

bool Printable(char c) { return c > 0x20 && c < 0x7F; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool ErrorName(std::string_view name) {
  if (name.empty() || name.size() > kMaxErrorName) return false;
  for (const char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}

// The text of field name of object, when it is a string of at most limit
// bytes (an empty one only when empty is allowed).
bool TextField(const Json& object, const char* name, size_t limit, bool empty, std::string* out) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return false;
  const std::string& text = it->get_ref<const std::string&>();
  if (text.size() > limit || (!empty && text.empty())) return false;
  *out = text;
  return true;
}

// The whole number of field name of object, from min up.
bool NumberField(const Json& object, const char* name, int64_t min, int64_t* out) {
  const auto it = object.find(name);
  if (it == object.end()) return false;
  int64_t value = 0;
  if (it->is_number_unsigned()) {
    const uint64_t u = it->get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    value = static_cast<int64_t>(u);
  } else if (it->is_number_integer()) {
    value = it->get<int64_t>();
  } else {
    return false;
  }
  if (value < min) return false;
  *out = value;
  return true;
}

ActivationAnswer Malformed(int status, std::string why) {
  ActivationAnswer answer;
  answer.status = status;
  answer.why = std::move(why);
  return answer;
}

bool ReadChanges(const Json& object, std::vector<ActivationChange>* changes) {
  const auto it = object.find("changed");
  if (it == object.end() || !it->is_array() || it->size() > kMaxChanges) return false;
  for (const Json& entry : *it) {
    if (!entry.is_object()) return false;
    ActivationChange change;
    if (!TextField(entry, "fact", kMaxChangeText, false, &change.fact) ||
        !TextField(entry, "before", kMaxChangeText, true, &change.before) ||
        !TextField(entry, "after", kMaxChangeText, true, &change.after))
      return false;
    changes->push_back(std::move(change));
  }
  return true;
}

}  // namespace

std::string ActivationCodeProblem(std::string_view code) {
  if (code.empty()) return "the activation code is empty";
  if (code.size() > kMaxActivationCode)
    return "the activation code is longer than " + std::to_string(kMaxActivationCode) + " characters";
  for (const char c : code)
    if (!Printable(c)) return "the activation code holds a space or a character that is not printable ASCII";
  return "";
}

std::string ActivationUrl(std::string_view server, std::string* why) {
  size_t schemeLength = 0;
  if (StartsWithNoCase(server, "https://")) schemeLength = 8;
  else if (StartsWithNoCase(server, "http://")) schemeLength = 7;
  if (schemeLength == 0) {
    *why = "the server's URL starts with http:// or https://";
    return "";
  }
  if (server.size() > kMaxServerUrl) {
    *why = "the server's URL is longer than " + std::to_string(kMaxServerUrl) + " characters";
    return "";
  }
  for (const char c : server)
    if (!Printable(c)) {
      *why = "the server's URL holds a space or a character that is not printable ASCII";
      return "";
    }
  if (server.find_first_of("?#") != std::string_view::npos) {
    *why = "the server's URL has a query or fragment; give the desk's address alone";
    return "";
  }
  const std::string_view rest = server.substr(schemeLength);
  const std::string_view authority = rest.substr(0, rest.find('/'));
  if (authority.empty() || authority[0] == ':') {
    *why = "the server's URL names no host";
    return "";
  }
  // A password in the URL would travel in every request and show in every
  // message that names the server.
  if (authority.find('@') != std::string_view::npos) {
    *why = "the server's URL holds a user name or password, which tallyvar does not send";
    return "";
  }
  std::string_view base = server;
  while (base.size() > schemeLength + authority.size() && base.back() == '/') base.remove_suffix(1);
  return std::string(base) + kActivationPath;
}

bool SendsInTheClear(std::string_view server) {
  if (!StartsWithNoCase(server, "http://")) return false;
  std::string_view host = server.substr(7);
  host = host.substr(0, host.find('/'));
  if (!host.empty() && host[0] == '[') {
    host = host.substr(0, host.find(']') + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  return !(StartsWithNoCase(host, "localhost") && host.size() == 9) && host.rfind("127.", 0) != 0 &&
         host != "[::1]";
}

std::string ActivationRequest(std::string_view fingerprint, std::string_view code) {
  nlohmann::ordered_json body;
  body["fingerprint"] = std::string(fingerprint);
  body["code"] = std::string(code);
  // A byte that is not UTF-8 (there is none in a sealed text or a code that
  // passed ActivationCodeProblem) becomes U+FFFD rather than an exception.
  return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

ActivationAnswer ReadActivationAnswer(int status, std::string_view body) {
  if (body.size() > kMaxActivationAnswer)
    return Malformed(status, "the answer is larger than " + std::to_string(kMaxActivationAnswer / 1024) + " KiB");
  const bool ok = status == 200;
  const bool error = status >= 400 && status <= 599;
  if (!ok && !error) return Malformed(status, "HTTP status " + std::to_string(status) + " is no answer the desk gives");

  bool tooDeep = false;
  const Json json = Json::parse(
      body.begin(), body.end(),
      [&tooDeep](int depth, Json::parse_event_t, Json&) {
        if (depth > kMaxDepth) tooDeep = true;
        return depth <= kMaxDepth;
      },
      false);
  const std::string statusText = "HTTP status " + std::to_string(status);
  if (json.is_discarded() || !json.is_object())
    return Malformed(status, statusText + " without the desk's JSON object");
  if (tooDeep) return Malformed(status, statusText + " with JSON nested deeper than the desk's");

  ActivationAnswer answer;
  answer.status = status;
  if (error) {
    if (!TextField(json, "error", kMaxErrorName, false, &answer.error) || !ErrorName(answer.error) ||
        !TextField(json, "message", kMaxMessage, true, &answer.message))
      return Malformed(status, statusText + " without the desk's error name and message");
    answer.kind = ActivationAnswerKind::kRefusal;
    return answer;
  }
  std::string verdict;
  if (!TextField(json, "licence", kMaxLicenceBytes, false, &answer.licence))
    return Malformed(status, "the answer holds no licence text");
  if (!NumberField(json, "machine", 1, &answer.machine))
    return Malformed(status, "the answer's machine is not a number from 1");
  if (!TextField(json, "verdict", 8, false, &verdict) || (verdict != "new" && verdict != "known"))
    return Malformed(status, "the answer's verdict is neither \"new\" nor \"known\"");
  if (!ReadChanges(json, &answer.changed))
    return Malformed(status, "the answer's changed facts are not a list of at most " + std::to_string(kMaxChanges) +
                                 " {fact, before, after} texts");
  if (!NumberField(json, "seats_used", 0, &answer.seatsUsed) || !NumberField(json, "seats", 0, &answer.seats))
    return Malformed(status, "the answer's seats are not whole numbers");
  answer.known = verdict == "known";
  answer.kind = ActivationAnswerKind::kLicence;
  return answer;
}

}  // namespace tallyvar::licence
