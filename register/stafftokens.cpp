// The staff's tokens, their sessions and their forms' CSRF tokens
// (register/staff.h).
#include <stdexcept>

#include "licence/cryptoprimitives.h"
#include "register/rowvalues.h"
#include "register/staff.h"
#include "register/staffsecrets.h"

using namespace tallyvar::licence;

namespace {

const char kTokenColumns[] = "t.id, t.name, t.role, t.created, t.last_used, t.revoked";

// What a CSRF token is the HMAC of: the same for every form of a session.
const char kCsrfLabel[] = "tallyvar staff form";

StaffToken TokenOf(const SqlRow& row) {
  StaffToken token;
  token.id = RowNumber(row[0]);
  token.name = row[1].value_or("");
  if (!ReadStaffRole(row[2].value_or(""), &token.role)) throw RegisterUnusable("holds a token of no known role");
  token.created = RowNumber(row[3]);
  token.lastUsed = RowOptionalNumber(row[4]);
  token.revoked = RowOptionalNumber(row[5]);
  return token;
}

std::string NewSecretOrThrow() {
  std::string secret = NewStaffSecret();
  if (secret.empty()) throw RegisterUnusable("the random generator failed");
  return secret;
}

}  // namespace

const char* StaffRoleName(StaffRole role) { return role == StaffRole::kStaff ? "staff" : "viewer"; }

bool ReadStaffRole(std::string_view text, StaffRole* role) {
  if (text == "viewer") {
    *role = StaffRole::kViewer;
    return true;
  }
  if (text == "staff") {
    *role = StaffRole::kStaff;
    return true;
  }
  return false;
}

bool IsStaffTokenName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '_' || c == '-' || c == '@';
    if (!plain) return false;
  }
  return true;
}

std::string CreateStaffToken(Register& reg, const std::string& name, StaffRole role, int64_t now) {
  if (!IsStaffTokenName(name)) throw std::invalid_argument("not a token's name");
  // The partial unique index says the same; asked first for the refusal's
  // sake (on PostgreSQL a concurrent maker's row fails the insert, the
  // transaction runs again and lands here).
  if (!reg.Db().Run("SELECT id FROM staff_tokens WHERE name = $1 AND revoked IS NULL", {name}).empty())
    throw RegisterRefusal(RegisterRefusal::kNameTaken, "a token of that name is in use; revoke it first");
  const std::string token = std::string(kStaffTokenPrefix) + NewSecretOrThrow();
  reg.Db().Run(
      "INSERT INTO staff_tokens (name, role, token_digest, created) VALUES ($1, $2, $3, $4)",
      {name, StaffRoleName(role), TextDigest(token), now});
  return token;
}

std::vector<StaffToken> StaffTokens(Register& reg) {
  std::vector<StaffToken> tokens;
  for (const SqlRow& row : reg.Db().Run(std::string("SELECT ") + kTokenColumns + " FROM staff_tokens t ORDER BY t.id"))
    tokens.push_back(TokenOf(row));
  return tokens;
}

StaffToken RevokeStaffToken(Register& reg, const std::string& name, int64_t now) {
  const SqlRows rows = reg.Db().Run(
      std::string("SELECT ") + kTokenColumns + " FROM staff_tokens t WHERE t.name = $1 AND t.revoked IS NULL",
      {name});
  if (rows.empty()) throw RegisterRefusal(RegisterRefusal::kNoSuchToken, "no token in use has that name");
  StaffToken token = TokenOf(rows[0]);
  reg.Db().Run("UPDATE staff_tokens SET revoked = $2 WHERE id = $1", {token.id, now});
  reg.Db().Run("UPDATE staff_sessions SET ended = $2 WHERE token_id = $1 AND ended IS NULL", {token.id, now});
  token.revoked = now;
  return token;
}

bool StaffUseDue(const std::optional<int64_t>& lastUsed, int64_t now) {
  return !lastUsed || now - *lastUsed >= kStaffUseGrainSeconds;
}

std::optional<StaffToken> FindStaffToken(Register& reg, std::string_view text) {
  // Only the one form is looked up: anything else is no token, unread.
  if (!IsStaffTokenText(text)) return std::nullopt;
  const SqlRows rows = reg.Db().Run(std::string("SELECT ") + kTokenColumns +
                                        " FROM staff_tokens t WHERE t.token_digest = $1 AND t.revoked IS NULL",
                                    {TextDigest(text)});
  if (rows.empty()) return std::nullopt;
  return TokenOf(rows[0]);
}

std::optional<StaffToken> StaffTokenOf(Register& reg, std::string_view text, int64_t now) {
  std::optional<StaffToken> token = FindStaffToken(reg, text);
  if (token && StaffUseDue(token->lastUsed, now)) {
    reg.Db().Run("UPDATE staff_tokens SET last_used = $2 WHERE id = $1", {token->id, now});
    token->lastUsed = now;
  }
  return token;
}

std::optional<StaffToken> LiveStaffToken(Register& reg, int64_t id) {
  const SqlRows rows = reg.Db().Run(
      std::string("SELECT ") + kTokenColumns + " FROM staff_tokens t WHERE t.id = $1 AND t.revoked IS NULL", {id});
  if (rows.empty()) return std::nullopt;
  return TokenOf(rows[0]);
}

std::string StartStaffSession(Register& reg, const StaffToken& token, int64_t now) {
  const std::string id = NewSecretOrThrow();
  reg.Db().Run(
      "INSERT INTO staff_sessions (session_digest, token_id, started, last_used) VALUES ($1, $2, $3, $3)",
      {TextDigest(id), token.id, now});
  return id;
}

std::optional<StaffSessionRecord> FindStaffSession(Register& reg, std::string_view id) {
  if (!IsStaffSecretText(id)) return std::nullopt;
  const SqlRows rows = reg.Db().Run(
      std::string("SELECT ") + kTokenColumns +
          ", s.id, s.last_used FROM staff_sessions s JOIN staff_tokens t ON t.id = s.token_id"
          " WHERE s.session_digest = $1 AND s.ended IS NULL AND t.revoked IS NULL",
      {TextDigest(id)});
  if (rows.empty()) return std::nullopt;
  StaffSessionRecord session;
  session.token = TokenOf(rows[0]);
  session.id = RowNumber(rows[0][6]);
  session.lastUsed = RowNumber(rows[0][7]);
  return session;
}

bool StaffSessionNeedsWrite(const StaffSessionRecord& session, int64_t now) {
  return now - session.lastUsed >= kStaffSessionIdleSeconds || StaffUseDue(session.lastUsed, now);
}

std::optional<StaffToken> StaffSessionOf(Register& reg, std::string_view id, int64_t now) {
  std::optional<StaffSessionRecord> session = FindStaffSession(reg, id);
  if (!session) return std::nullopt;
  // Idle for the whole of kStaffSessionIdleSeconds is ended: at 8 h to the
  // second after its recorded last use the session is gone, and stays gone
  // (a clock set back later brings nothing back).
  if (now - session->lastUsed >= kStaffSessionIdleSeconds) {
    reg.Db().Run("UPDATE staff_sessions SET ended = $2 WHERE id = $1",
                 {session->id, session->lastUsed + kStaffSessionIdleSeconds});
    return std::nullopt;
  }
  StaffToken& token = session->token;
  if (StaffUseDue(session->lastUsed, now)) {
    reg.Db().Run("UPDATE staff_sessions SET last_used = $2 WHERE id = $1", {session->id, now});
    reg.Db().Run("UPDATE staff_tokens SET last_used = $2 WHERE id = $1", {token.id, now});
    token.lastUsed = now;
  }
  return token;
}

void EndStaffSession(Register& reg, std::string_view id) {
  if (!IsStaffSecretText(id)) return;
  // Its end is its last use: the sign-out request itself, which looked the
  // session up first.
  reg.Db().Run("UPDATE staff_sessions SET ended = last_used WHERE session_digest = $1 AND ended IS NULL",
               {TextDigest(id)});
}

std::string StaffCsrfToken(std::string_view sessionId) {
  uint8_t mac[crypto::kSha256Bytes];
  if (!crypto::HmacSha256(sessionId, kCsrfLabel, mac)) throw RegisterUnusable("a form's token could not be made");
  return Base64Url(mac, sizeof mac);
}

bool StaffCsrfMatches(std::string_view sessionId, std::string_view typed) {
  return crypto::SameSecret(StaffCsrfToken(sessionId), typed);
}
