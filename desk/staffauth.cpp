#include "desk/staffauth.h"

#include <cstddef>

#include "register/staffsecrets.h"

namespace {

const size_t kMaxToken = 256;
const size_t kSessionIdLength = 43;

bool IsBase64Url(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool IsToken68(char c) { return IsBase64Url(c) || c == '.' || c == '~' || c == '+' || c == '/'; }

}  // namespace

std::optional<std::string_view> ReadBearer(std::string_view header) {
  constexpr std::string_view kScheme = "Bearer ";
  if (header.substr(0, kScheme.size()) != kScheme) return std::nullopt;
  const std::string_view token = header.substr(kScheme.size());
  if (token.empty() || token.size() > kMaxToken) return std::nullopt;
  size_t i = 0;
  while (i < token.size() && IsToken68(token[i])) ++i;
  if (i == 0) return std::nullopt;
  while (i < token.size() && token[i] == '=') ++i;
  if (i != token.size()) return std::nullopt;
  return token;
}

std::optional<std::string> ReadStaffCookie(std::string_view header) {
  constexpr std::string_view kName = kStaffCookieName;
  std::optional<std::string> found;
  bool repeated = false;
  size_t start = 0;
  while (start <= header.size()) {
    size_t end = header.find(';', start);
    if (end == std::string_view::npos) end = header.size();
    std::string_view pair = header.substr(start, end - start);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    if (pair.size() > kName.size() && pair.substr(0, kName.size()) == kName && pair[kName.size()] == '=') {
      if (found) repeated = true;
      found = std::string(pair.substr(kName.size() + 1));
    }
    start = end + 1;
  }
  if (!found || repeated || found->size() != kSessionIdLength) return std::nullopt;
  for (char c : *found)
    if (!IsBase64Url(c)) return std::nullopt;
  return found;
}

std::string StaffCookie(const std::string& id, bool tls) {
  std::string cookie = std::string(kStaffCookieName) + "=" + id + "; Path=/desk; HttpOnly; SameSite=Strict";
  if (id.empty()) cookie += "; Max-Age=0";
  if (tls) cookie += "; Secure";
  return cookie;
}

std::optional<StaffToken> BearerToken(const DeskSettings& settings, const DeskRequest& request) {
  const std::optional<std::string_view> text = ReadBearer(request.authorization);
  // Text not of a token's one form never opens a transaction.
  if (!text || !IsStaffTokenText(*text)) return std::nullopt;
  std::optional<StaffToken> token;
  const int64_t now = settings.now();
  settings.withRegister([&](Register& reg) {
    reg.Transaction(false, [&] { token = FindStaffToken(reg, *text); });
    if (token && StaffUseDue(token->lastUsed, now))
      reg.Transaction(true, [&] { token = StaffTokenOf(reg, *text, now); });
  });
  return token;
}

std::optional<StaffSession> CookieSession(const DeskSettings& settings, const DeskRequest& request) {
  std::optional<std::string> id = ReadStaffCookie(request.cookie);
  if (!id || !IsStaffSecretText(*id)) return std::nullopt;
  std::optional<StaffToken> token;
  const int64_t now = settings.now();
  settings.withRegister([&](Register& reg) {
    std::optional<StaffSessionRecord> found;
    reg.Transaction(false, [&] { found = FindStaffSession(reg, *id); });
    if (!found) return;
    if (StaffSessionNeedsWrite(*found, now))
      reg.Transaction(true, [&] { token = StaffSessionOf(reg, *id, now); });
    else
      token = std::move(found->token);
  });
  if (!token) return std::nullopt;
  return StaffSession{std::move(*id), std::move(*token)};
}
