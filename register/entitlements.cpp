#include "register/entitlements.h"

#include <cctype>
#include <cstdlib>

#include "register/activationcode.h"
#include "register/schema.h"

namespace {

const char kColumns[] =
    "id, customer, product, machines, days, expires, features, max_transfers, code_tail, created, revoked, tolerate";

// Seats: the machines, not retired, holding a licence the entitlement made
// that is not revoked; counted by the engine (no row for each).
const char kHoldersCount[] =
    "SELECT count(DISTINCT l.machine_id) FROM entitlement_licences el JOIN licences l ON l.id = el.licence_id"
    " JOIN machines m ON m.id = l.machine_id"
    " WHERE el.entitlement_id = $1 AND l.revoked IS NULL AND m.retired IS NULL";

int64_t Number(const std::optional<std::string>& text) {
  return text ? std::strtoll(text->c_str(), nullptr, 10) : 0;
}

std::vector<std::string> SplitFeatures(const std::string& text) {
  std::vector<std::string> features;
  size_t start = 0;
  while (start < text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    features.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return features;
}

EntitlementRecord EntitlementOf(const SqlRow& row) {
  EntitlementRecord e;
  e.id = Number(row[0]);
  e.terms.customer = row[1].value_or("");
  e.terms.product = row[2].value_or("");
  e.terms.machines = static_cast<int>(Number(row[3]));
  if (row[4]) e.terms.days = static_cast<int>(Number(row[4]));
  if (row[5]) e.terms.expires = Number(row[5]);
  e.terms.features = SplitFeatures(row[6].value_or(""));
  if (row[7]) e.terms.maxTransfers = static_cast<int>(Number(row[7]));
  e.codeTail = row[8].value_or("");
  e.created = Number(row[9]);
  if (row[10]) e.revoked = Number(row[10]);
  e.terms.tolerate = static_cast<int>(Number(row[11]));
  return e;
}

std::vector<EntitlementRecord> Select(Register& reg, const std::string& where, const std::vector<SqlValue>& params) {
  std::vector<EntitlementRecord> found;
  for (const SqlRow& row :
       reg.Db().Run(std::string("SELECT ") + kColumns + " FROM entitlements " + where + " ORDER BY id", params))
    found.push_back(EntitlementOf(row));
  for (EntitlementRecord& e : found) e.seatsUsed = EntitlementSeatsUsed(reg, e.id);
  return found;
}

}  // namespace

tallyvar::licence::LicenceTerms EntitlementLicenceTerms(const EntitlementTerms& terms, int64_t now) {
  tallyvar::licence::LicenceTerms licence;
  licence.issued = licence.notBefore = now;
  if (terms.days)
    licence.expires = now + int64_t{*terms.days} * 86400 - 1;
  else if (terms.expires)
    licence.expires = *terms.expires;
  else
    licence.perpetual = true;
  licence.product = terms.product;
  licence.holder = terms.customer;
  licence.features = terms.features;
  licence.policy.tolerate = terms.tolerate;
  return licence;
}

std::string CreateEntitlement(Register& reg, const EntitlementTerms& terms, int64_t now, int64_t* id) {
  const std::string code = NewActivationCode();
  const std::string digest = code.empty() ? std::string() : ActivationCodeDigest(code);
  if (digest.empty()) throw RegisterUnusable("the random generator failed");
  std::string features;
  for (const std::string& f : terms.features) features += (features.empty() ? "" : ",") + f;
  const SqlRows rows = reg.Db().Run(
      "INSERT INTO entitlements (customer, product, machines, days, expires, features, max_transfers,"
      " code_digest, code_tail, created, tolerate, activations)"
      " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, 0)"
      " RETURNING id",
      {terms.customer, terms.product, terms.machines, terms.days ? SqlValue(*terms.days) : SqlValue(),
       terms.expires ? SqlValue(*terms.expires) : SqlValue(), features,
       terms.maxTransfers ? SqlValue(*terms.maxTransfers) : SqlValue(), digest,
       code.substr(code.size() - kActivationCodeTailCharacters), now, terms.tolerate});
  *id = Number(rows.at(0).at(0));
  return code;
}

std::vector<EntitlementRecord> Entitlements(Register& reg, const std::string& customer) {
  if (customer.empty()) return Select(reg, "", {});
  return Select(reg, "WHERE customer = $1", {customer});
}

std::optional<EntitlementRecord> EntitlementOfCode(Register& reg, const std::string& canonical) {
  std::vector<EntitlementRecord> found = Select(reg, "WHERE code_digest = $1", {ActivationCodeDigest(canonical)});
  if (found.empty()) return std::nullopt;
  return found.front();
}

EntitlementRecord RevokeEntitlement(Register& reg, const std::string& codeOrTail, int64_t now) {
  std::vector<EntitlementRecord> found;
  std::string canonical;
  if (ReadActivationCode(codeOrTail, &canonical) == CodeReadCode::kRead) {
    found = Select(reg, "WHERE code_digest = $1", {ActivationCodeDigest(canonical)});
  } else if (codeOrTail.size() == kActivationCodeTailCharacters) {
    std::string tail;
    for (char c : codeOrTail) tail += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    found = Select(reg, "WHERE code_tail = $1", {tail});
  }
  if (found.empty())
    throw RegisterRefusal(RegisterRefusal::kNoSuchEntitlement, "no entitlement has that code or code tail");
  if (found.size() > 1) {
    std::string ids;
    for (const EntitlementRecord& e : found) ids += (ids.empty() ? "" : ", ") + std::to_string(e.id);
    throw RegisterRefusal(RegisterRefusal::kAmbiguous,
                          "that code tail ends the codes of entitlements " + ids + "; give the whole code");
  }
  EntitlementRecord& e = found.front();
  if (!e.revoked) {
    reg.Db().Run("UPDATE entitlements SET revoked = $2 WHERE id = $1", {e.id, now});
    e.revoked = now;
  }
  return e;
}

bool EntitlementEnded(const EntitlementRecord& entitlement, int64_t now) {
  return entitlement.revoked || (entitlement.terms.expires && *entitlement.terms.expires < now);
}

void QueueActivation(Register& reg) {
  // A lock that only its own mode conflicts with among writers: readers go
  // on, `register entitle` waits its turn. A lock is no read, so the
  // serializable snapshot begins with the statement after it.
  if (reg.Db().Kind() == Engine::kPostgres) reg.Db().Run("LOCK TABLE entitlements IN SHARE ROW EXCLUSIVE MODE");
}

SeatDecision TakeEntitlementSeat(Register& reg, const EntitlementRecord& entitlement, int64_t machine,
                                 int64_t request, int64_t now) {
  // Written first: two activations of one entitlement are serialised on its
  // row (SQLite's write lock does it anyway; on PostgreSQL QueueActivation
  // has queued them already, and the row's lock keeps `register entitle
  // --revoke` out until this commits).
  reg.Db().Run("UPDATE entitlements SET activations = activations + 1 WHERE id = $1", {entitlement.id});
  SeatDecision decision;
  // The machine's own licences of the entitlement, through its index: the
  // seats' count is the record's, read in this transaction.
  const bool holds = !reg.Db().Run(
      "SELECT 1 FROM licences l JOIN entitlement_licences el ON el.licence_id = l.id"
      " JOIN machines m ON m.id = l.machine_id"
      " WHERE l.machine_id = $2 AND el.entitlement_id = $1 AND l.revoked IS NULL AND m.retired IS NULL LIMIT 1",
      {entitlement.id, machine}).empty();
  if (holds) {
    IssueRequest reissue;
    reissue.customer = entitlement.terms.customer;
    reissue.product = entitlement.terms.product;
    reissue.request = request;
    reissue.now = now;
    decision.seat = "reissue";
    decision.superseded = reg.Supersede(machine, reissue);
    return decision;
  }
  if (entitlement.seatsUsed >= entitlement.terms.machines)
    throw RegisterRefusal(RegisterRefusal::kSeatLimit,
                          "the entitlement allows " + std::to_string(entitlement.terms.machines) +
                              (entitlement.terms.machines == 1 ? " machine" : " machines") +
                              ", all in use; the vendor can move a seat to this machine");
  decision.seat = "new";
  return decision;
}

void LinkEntitlementLicence(Register& reg, int64_t entitlement, const std::string& serial) {
  reg.Db().Run(
      "INSERT INTO entitlement_licences (licence_id, entitlement_id) SELECT id, $2 FROM licences WHERE serial = $1",
      {serial, entitlement});
}

int64_t EntitlementSeatsUsed(Register& reg, int64_t entitlement) {
  return Number(reg.Db().Run(kHoldersCount, {entitlement}).at(0).at(0));
}
