// The vendor's staff at the desk: their tokens, their signed-in sessions,
// the audit trail of what they changed, and the look-ups their pages need
// (machine search, the dashboard's counts).
//
// A token is 32 random bytes shown once as text (`tvs_` and 43 base64url
// characters); the register keeps only its SHA-256, beside its name, role,
// creation and last use. A session is started by signing in with a token: a
// new random id each time, kept only as its digest, ended by signing out,
// by kStaffSessionIdleSeconds without a request, or by its token's revoking.
// A form's CSRF token is derived from the session id (StaffCsrfToken), so
// nothing more is stored and a stolen register holds no live secret.
//
// Every staff change is one transaction that also records its audit entry:
// the token's name, the time, the action and what it touched. No token,
// session id, activation code or product key is ever in an audit entry.
//
// Every call runs inside the caller's transaction (Register::Transaction).
#ifndef TALLYVAR_REGISTER_STAFF_H_
#define TALLYVAR_REGISTER_STAFF_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "register/register.h"

enum class StaffRole {
  kViewer,  // searches and reads
  kStaff,   // also revokes, moves seats, creates entitlements
};
// "viewer" or "staff".
const char* StaffRoleName(StaffRole role);
// Reads "viewer" or "staff" (exactly); false for anything else.
bool ReadStaffRole(std::string_view text, StaffRole* role);

struct StaffToken {
  int64_t id = 0;
  std::string name;  // unique among tokens not revoked
  StaffRole role = StaffRole::kViewer;
  int64_t created = 0;
  std::optional<int64_t> lastUsed;
  std::optional<int64_t> revoked;
};

// A token's name: 1 to 64 characters of letters, digits, '.', '_', '-' and
// '@'; it names an actor in the audit and on pages.
bool IsStaffTokenName(std::string_view name);

// Records a token and returns its text: the one time it exists outside the
// holder's hands. Throws RegisterRefusal(kNameTaken) when a token not
// revoked has the name, RegisterUnusable when the random generator fails,
// std::invalid_argument for a name that is not IsStaffTokenName (the
// callers check it first).
std::string CreateStaffToken(Register& reg, const std::string& name, StaffRole role, int64_t now);

// Every token, oldest first (revoked ones too, marked).
std::vector<StaffToken> StaffTokens(Register& reg);

// Revokes the token not revoked of this name at now, and ends its sessions.
// Throws RegisterRefusal(kNoSuchToken).
StaffToken RevokeStaffToken(Register& reg, const std::string& name, int64_t now);

// A token's or a session's last use is written only when the one recorded
// is older than kStaffUseGrainSeconds (or none): a request reads the
// register without writing, and the write lock is taken at most once a
// minute per session. A last use shown, and the idle limit, are therefore
// exact to that minute: a session ends between kStaffSessionIdleSeconds
// minus a minute and kStaffSessionIdleSeconds after its last request.
constexpr int64_t kStaffUseGrainSeconds = 60;
// Whether a use at now is to be written over the recorded one.
bool StaffUseDue(const std::optional<int64_t>& lastUsed, int64_t now);

// The token whose text this is, when it is not revoked; reads only (a
// reading transaction will do). Text not in the one form of a token
// (`tvs_`, then 43 base64url characters whose unused bits are zero;
// register/staffsecrets.h) is never looked up: callers check
// IsStaffTokenText first to open no transaction for it. Reads text of any
// length and content in time linear in it, and never shows it.
std::optional<StaffToken> FindStaffToken(Register& reg, std::string_view text);

// FindStaffToken, then its use recorded at now when StaffUseDue (so it runs
// in a writing transaction).
std::optional<StaffToken> StaffTokenOf(Register& reg, std::string_view text, int64_t now);

// The token of this id when it is not revoked: a change re-checks, inside
// its own transaction, that the token which asked for it is still live.
std::optional<StaffToken> LiveStaffToken(Register& reg, int64_t id);

constexpr int64_t kStaffSessionIdleSeconds = 8 * 3600;

// Starts a session for the token at now and returns its new random id (43
// base64url characters), for the cookie. Throws RegisterUnusable when the
// random generator fails.
std::string StartStaffSession(Register& reg, const StaffToken& token, int64_t now);

// A session as recorded: not ended, its token not revoked (idle or not).
struct StaffSessionRecord {
  int64_t id = 0;
  int64_t lastUsed = 0;
  StaffToken token;
};
// Reads only: the session with this id (IsStaffSecretText, else never
// looked up), when not ended and its token is not revoked.
std::optional<StaffSessionRecord> FindStaffSession(Register& reg, std::string_view id);
// Whether the session found at now needs StaffSessionOf's writing: idle for
// kStaffSessionIdleSeconds (to be ended) or its use due.
bool StaffSessionNeedsWrite(const StaffSessionRecord& session, int64_t now);

// The token of the session with this id, when the session is live: not
// ended, used within kStaffSessionIdleSeconds, its token not revoked. Moves
// its last use, and its token's, to now when StaffUseDue (a writing
// transaction). A session found idle that long is marked ended then, for
// good. Reads any id in linear time.
std::optional<StaffToken> StaffSessionOf(Register& reg, std::string_view id, int64_t now);

// Ends the session with this id (no fault when there is none), at its last
// use: the sign-out request, which looked it up first.
void EndStaffSession(Register& reg, std::string_view id);

// The CSRF token of a session's forms: HMAC-SHA-256 of a fixed label under
// the session id, as 43 base64url characters. Pure; compare with
// StaffCsrfMatches, which takes time independent of where they differ.
std::string StaffCsrfToken(std::string_view sessionId);
bool StaffCsrfMatches(std::string_view sessionId, std::string_view typed);

// One staff action.
struct AuditEntry {
  int64_t id = 0;
  int64_t time = 0;
  std::string actor;   // the token's name
  std::string action;  // "revoke licence", "retire machine", "create entitlement", "sign in", ...
  std::optional<int64_t> machine;
  std::optional<std::string> serial;
  std::optional<int64_t> entitlement;
  std::string detail;  // a plain sentence; never a token, code or product key
};

void RecordAudit(Register& reg, const AuditEntry& entry);

struct AuditQuery {
  std::optional<int64_t> since;    // entries at or after this time
  std::optional<int64_t> machine;  // only those touching this machine
  std::optional<int64_t> before;   // the cursor: entries with ids below this
  size_t limit = 50;
};
// Newest first.
std::vector<AuditEntry> Audit(Register& reg, const AuditQuery& query);

// A machine search: every field given must hold (exact matches; the key by
// its last five characters, either case; the MAC in any of its usual forms;
// a serial names the machine its licence was issued to). Paged newest
// first: `after` is the cursor, the last id of the previous page.
struct MachineQuery {
  std::string customer, host, mac, keyTail, serial;
  std::optional<int64_t> after;
  size_t limit = 50;
};
struct MachineSummary {
  MachineRecord machine;
  int64_t licences = 0;      // all its licences
  int64_t liveLicences = 0;  // not revoked
};
// Answers from indexes: a page costs log n on a register of any size.
std::vector<MachineSummary> SearchMachines(Register& reg, const MachineQuery& query);

// Revokes one licence at now for the staff: as Register::Revoke, except
// that a licence revoked already is refused (kRevokedAlready, nothing
// changed), so a second revoke records no second action. Throws
// RegisterRefusal kNoSuchLicence or kRevokedAlready. Revoking frees the
// licence's seat without counting a transfer (only retiring counts).
LicenceRecord RevokeLicenceOnce(Register& reg, const std::string& serial, int64_t now);

// Moves a seat: retires the machine at now and revokes its licences, and
// counts one transfer against each limit the machine's seats were under (the
// customer's --max-transfers for the product, and each entitlement's).
// Throws RegisterRefusal: kNoSuchMachine (none, or retired already) or
// kTransferLimit (nothing changed).
struct RetireResult {
  MachineRecord machine;
  std::vector<std::string> revoked;  // the serials revoked
};
RetireResult RetireMachine(Register& reg, int64_t machine, int64_t now);

// The dashboard: licences issued per UTC day over [from, to) (days with none
// left out), and seats used of seats allowed per customer.
struct DayCount {
  int64_t day = 0;  // the day's first second
  int64_t count = 0;
};
std::vector<DayCount> LicencesPerDay(Register& reg, int64_t from, int64_t to);
struct CustomerSeats {
  std::string customer;
  int64_t used = 0, allowed = 0;
};
std::vector<CustomerSeats> SeatsPerCustomer(Register& reg);

#endif  // TALLYVAR_REGISTER_STAFF_H_
