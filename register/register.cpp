#include "register/register.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <cstdlib>
#include <string>

#include "licence/cryptoprimitives.h"
#include "licence/hex.h"
#include "licence/licencetext.h"

using namespace tallyvar::licence;

namespace {

const char kGuidFact[] = "host.fpguid";
const char kDateFact[] = "host.fpdate";
const char kProductKeyFact[] = "host.productkey";
const size_t kProductKeyIndex = 1;  // in kIdentityFacts
const size_t kTailCharacters = 5;
// Keys of a request inserted by one statement: well within either
// engine's limit of parameters.
const size_t kFactsPerStatement = 64;
// Runs of a transaction that a concurrent writer made fail; between two, a
// random pause that grows, so that two writers that keep colliding drift
// apart.
const int kAttempts = 20;

void PauseBeforeAttempt(int attempt) {
  static thread_local std::mt19937 random(std::random_device{}());
  const int ceiling = std::min(attempt, 10) * 20;  // milliseconds
  std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(1, ceiling)(random)));
}

const char kMachineColumns[] =
    "id, customer, hostname, productkey_digest, productkey_tail, macaddress, first_seen, last_seen, retired";
const char kLicenceColumns[] =
    "id, serial, customer, product, machine_id, request_id, key_id, issued, seat, terms, revoked";
const char kRequestColumns[] =
    "id, fpguid, fpdate, received, machine_id, outcome, customer, product, note, hostname, "
    "productkey_digest, productkey_tail, macaddress";

int64_t Number(const std::optional<std::string>& text) {
  return text ? std::strtoll(text->c_str(), nullptr, 10) : 0;
}
std::optional<int64_t> OptionalNumber(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return Number(text);
}

MachineRecord MachineOf(const SqlRow& row) {
  MachineRecord machine;
  machine.id = Number(row[0]);
  machine.customer = row[1].value_or("");
  machine.identity.values[0] = row[2];
  machine.identity.values[1] = row[3];
  machine.identity.productKeyTail = row[4];
  machine.identity.values[2] = row[5];
  machine.firstSeen = Number(row[6]);
  machine.lastSeen = Number(row[7]);
  machine.retired = OptionalNumber(row[8]);
  return machine;
}

LicenceRecord LicenceOf(const SqlRow& row) {
  LicenceRecord licence;
  licence.id = Number(row[0]);
  licence.serial = row[1].value_or("");
  licence.customer = row[2].value_or("");
  licence.product = row[3].value_or("");
  licence.machine = Number(row[4]);
  licence.request = OptionalNumber(row[5]);
  licence.keyId = row[6];
  licence.issued = Number(row[7]);
  licence.seat = row[8].value_or("");
  licence.terms = row[9].value_or("");
  licence.revoked = OptionalNumber(row[10]);
  return licence;
}

RequestRecord RequestOf(const SqlRow& row) {
  RequestRecord request;
  request.id = Number(row[0]);
  request.fpguid = row[1];
  request.fpdate = row[2];
  request.received = Number(row[3]);
  request.machine = OptionalNumber(row[4]);
  request.outcome = row[5].value_or("");
  request.customer = row[6].value_or("");
  request.product = row[7].value_or("");
  request.note = row[8].value_or("");
  request.identity.values[0] = row[9];
  request.identity.values[1] = row[10];
  request.identity.productKeyTail = row[11];
  request.identity.values[2] = row[12];
  return request;
}

// The value a person reads for fact f of an identity: the product key's tail.
std::optional<std::string> Shown(const StoredIdentity& identity, size_t f) {
  return f == kProductKeyIndex ? identity.productKeyTail : identity.values[f];
}

// Compares a request with a reference (a machine, or the previous request)
// as `match` does: each fact's state, then the judgement.
IdentityJudgement Compare(const StoredIdentity& reference, const StoredIdentity& candidate,
                          const IdentityPolicy& policy, FactComparison (&facts)[kIdentityFactCount]) {
  FactState states[kIdentityFactCount];
  for (size_t f = 0; f < kIdentityFactCount; ++f) {
    const auto& a = reference.values[f];
    const auto& b = candidate.values[f];
    states[f] = ClassifyFact(a.has_value(), b.has_value(), a && b && *a == *b);
    facts[f].state = states[f];
    facts[f].before = Shown(reference, f);
    facts[f].after = Shown(candidate, f);
  }
  return JudgeIdentity(states, policy);
}

std::vector<SqlValue> IdentityParams(const StoredIdentity& identity) {
  return {SqlValue::OrNull(identity.values[0] ? &*identity.values[0] : nullptr),
          SqlValue::OrNull(identity.values[1] ? &*identity.values[1] : nullptr),
          SqlValue::OrNull(identity.values[2] ? &*identity.values[2] : nullptr),
          SqlValue::OrNull(identity.productKeyTail ? &*identity.productKeyTail : nullptr)};
}

std::string Digits(int64_t n) { return std::to_string(n); }

}  // namespace

const char* AddOutcomeWords(AddOutcome outcome) {
  switch (outcome) {
    case AddOutcome::kNew: return "new machine";
    case AddOutcome::kKnown: return "known machine";
    case AddOutcome::kRepeat: return "same request";
    case AddOutcome::kAmbiguous: return "ambiguous";
  }
  return "";
}

Register::Register(std::unique_ptr<Database> db) : db_(std::move(db)) {}

namespace {

const char kNoRegister[] = "no register here ('tallyvar register add' makes one)";

std::unique_ptr<Database> OpenDatabase(const std::string& location, RegisterAccess access) {
  if (IsPostgresLocation(location)) return OpenPostgres(location);
  // SQLite's name for a database in memory, gone with the process: a
  // register there would record nothing.
  if (location == ":memory:")
    throw RegisterUnusable("is SQLite's database in memory, which keeps nothing; name a file");
  try {
    return OpenSqlite(location, access == RegisterAccess::kRead    ? SqliteOpen::kReadOnly
                                : access == RegisterAccess::kWrite ? SqliteOpen::kReadWrite
                                                                   : SqliteOpen::kCreate);
  } catch (const DatabaseError& error) {
    if (error.Fault() == DatabaseFault::kMissing) throw RegisterMissing(kNoRegister);
    throw;
  }
}

}  // namespace

std::unique_ptr<Register> Register::Open(const std::string& location, RegisterAccess access) {
  std::unique_ptr<Database> db = OpenDatabase(location, access);
  // Judged by reading alone: a database that is not ours, or a register
  // newer than this build, is refused exactly as it was found.
  const int version = SchemaVersion(*db);
  if (version == 0 && !db->Empty()) throw RegisterUnusable("is a database, but not a register (it holds other tables)");
  if (version == 0 && access != RegisterAccess::kCreate) throw RegisterMissing(kNoRegister);
  if (version > kRegisterSchemaVersion) RefuseNewerRegister(version);
  // A look-up of an older register brings it forward first, as any
  // command does, on a connection that may write.
  if (version < kRegisterSchemaVersion && access == RegisterAccess::kRead) {
    db.reset();
    db = OpenDatabase(location, RegisterAccess::kWrite);
  }
  db->Settle();
  // A first use by two processes at once: the loser of the creation runs
  // again and finds the register made.
  for (int attempt = 1;; ++attempt) {
    try {
      PrepareSchema(*db);
      break;
    } catch (const DatabaseError& error) {
      if (attempt >= kAttempts ||
          (error.Fault() != DatabaseFault::kRetry && error.Fault() != DatabaseFault::kConstraint))
        throw;
    }
  }
  std::unique_ptr<Register> reg(new Register(std::move(db)));
  const SqlRows rows = reg->db_->Run("SELECT digest_key FROM register_secret");
  std::string key(32, '\0');
  if (rows.size() != 1 || !rows[0][0] ||
      !FromHex(*rows[0][0], reinterpret_cast<uint8_t*>(&key[0]), key.size()))
    throw RegisterUnusable("is a register without its digest key");
  reg->digestKey_ = key;
  return reg;
}

void Register::Transaction(bool write, const std::function<void()>& body) {
  for (int attempt = 1;; ++attempt) {
    try {
      db_->Begin(write);
      body();
      db_->Commit();
      return;
    } catch (const DatabaseError& error) {
      db_->Rollback();
      // A unique key that a concurrent writer took first: on PostgreSQL the
      // run again sees that writer's row.
      const bool again = error.Fault() == DatabaseFault::kRetry ||
                         (error.Fault() == DatabaseFault::kConstraint && db_->Kind() == Engine::kPostgres);
      if (!again || attempt >= kAttempts) throw;
      PauseBeforeAttempt(attempt);
    } catch (...) {
      db_->Rollback();
      throw;
    }
  }
}

StoredIdentity Register::Identity(const Keys& facts) const {
  StoredIdentity identity;
  for (size_t f = 0; f < kIdentityFactCount; ++f) {
    // The collector's placeholder for a fact it could not read is no value:
    // two machines that both lack a fact must not match on it.
    const std::string* value = FindIdentityValue(facts, kIdentityFacts[f].name);
    if (value == nullptr) continue;
    if (f != kProductKeyIndex) {
      identity.values[f] = *value;
      continue;
    }
    uint8_t digest[crypto::kSha256Bytes];
    if (!crypto::HmacSha256(digestKey_, *value, digest))
      throw RegisterUnusable("the product key's digest could not be made");
    identity.values[f] = ToHex(digest, sizeof digest);
    identity.productKeyTail = value->substr(value->size() > kTailCharacters ? value->size() - kTailCharacters : 0);
  }
  return identity;
}

std::vector<Candidate> Register::Judge(const StoredIdentity& identity, const IdentityPolicy& policy,
                                       std::optional<int64_t> only) {
  SqlRows rows;
  if (only) {
    static const std::string byId = std::string("SELECT ") + kMachineColumns + " FROM machines WHERE id = $1";
    rows = db_->Run(byId, {*only});
  } else {
    std::vector<SqlValue> params = IdentityParams(identity);
    params.pop_back();
    static const std::string candidates = std::string("SELECT ") + kMachineColumns +
                                          " FROM machines WHERE retired IS NULL AND"
                                          " (hostname = $1 OR productkey_digest = $2 OR macaddress = $3) ORDER BY id";
    rows = db_->Run(candidates, params);
  }
  std::vector<Candidate> matches;
  for (const SqlRow& row : rows) {
    Candidate candidate;
    candidate.machine = MachineOf(row);
    const IdentityJudgement judgement = Compare(candidate.machine.identity, identity, policy, candidate.facts);
    candidate.differing = judgement.differing;
    // --machine chooses among the machines the request matches; it never
    // makes a machine of another one.
    if (judgement.match) matches.push_back(std::move(candidate));
  }
  std::stable_sort(matches.begin(), matches.end(),
                   [](const Candidate& a, const Candidate& b) { return a.differing < b.differing; });
  return matches;
}

std::vector<Candidate> Register::Find(const Keys& facts, const IdentityPolicy& policy) {
  return Judge(Identity(facts), policy, std::nullopt);
}

AddResult Register::Add(const Keys& facts, const AddOptions& options, int64_t now) {
  AddResult result;
  const std::string* guid = FindFact(facts, kGuidFact);
  if (guid) {
    const SqlRows seen = db_->Run("SELECT id, machine_id FROM requests WHERE fpguid = $1", {*guid});
    if (!seen.empty()) {
      result.outcome = AddOutcome::kRepeat;
      result.request = Number(seen[0][0]);
      result.machine = OptionalNumber(seen[0][1]);
      if (result.machine) return result;
      // Recorded before as ambiguous: attached now when --machine names
      // the machine, else its matches named again.
      const StoredIdentity identity = Identity(facts);
      result.matches = Judge(identity, options.policy, options.machine);
      if (!options.machine) return result;
      if (result.matches.empty() || result.matches[0].machine.retired)
        throw RegisterRefusal(RegisterRefusal::kNoSuchMachine,
                              "machine " + Digits(*options.machine) +
                                  " is not in use in the register, or the request does not match it");
      result.outcome = AddOutcome::kKnown;
      result.machine = *options.machine;
      std::vector<SqlValue> params = IdentityParams(identity);
      params.insert(params.begin(), {*result.machine, now, options.customer});
      UpdateMachine(params);
      db_->Run("UPDATE requests SET machine_id = $1, outcome = 'known' WHERE id = $2",
               {*result.machine, result.request});
      return result;
    }
  }
  const StoredIdentity identity = Identity(facts);
  if (options.machine) {
    result.matches = Judge(identity, options.policy, options.machine);
    if (result.matches.empty() || result.matches[0].machine.retired)
      throw RegisterRefusal(RegisterRefusal::kNoSuchMachine,
                            "machine " + Digits(*options.machine) +
                                " is not in use in the register, or the request does not match it");
  } else {
    result.matches = Judge(identity, options.policy, std::nullopt);
  }

  std::vector<SqlValue> params = IdentityParams(identity);
  if (result.matches.empty()) {
    result.outcome = AddOutcome::kNew;
    params.insert(params.begin(), {options.customer, now});
    const SqlRows made = db_->Run(
        "INSERT INTO machines (customer, first_seen, last_seen, hostname, productkey_digest, macaddress,"
        " productkey_tail) VALUES ($1, $2, $2, $3, $4, $5, $6) RETURNING id",
        params);
    result.machine = Number(made.at(0)[0]);
  } else if (result.matches.size() == 1 || options.machine) {
    result.outcome = AddOutcome::kKnown;
    result.machine = result.matches[0].machine.id;
    result.matches.resize(1);
    // The machine's facts are its latest request's.
    params.insert(params.begin(), {*result.machine, now, options.customer});
    UpdateMachine(params);
  } else {
    result.outcome = AddOutcome::kAmbiguous;
  }

  const std::string* date = FindFact(facts, kDateFact);
  std::vector<SqlValue> request = {SqlValue::OrNull(guid), SqlValue::OrNull(date), now,
                                   result.machine ? SqlValue(*result.machine) : SqlValue(),
                                   result.outcome == AddOutcome::kNew     ? "new"
                                   : result.outcome == AddOutcome::kKnown ? "known"
                                                                          : "ambiguous",
                                   options.customer, options.product, options.note};
  const std::vector<SqlValue> identityParams = IdentityParams(identity);
  request.insert(request.end(), identityParams.begin(), identityParams.end());
  const SqlRows made = db_->Run(
      "INSERT INTO requests (fpguid, fpdate, received, machine_id, outcome, customer, product, note,"
      " hostname, productkey_digest, macaddress, productkey_tail)"
      " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12) RETURNING id",
      request);
  result.request = Number(made.at(0)[0]);
  // The facts a statement at a time, one row of placeholders each (the
  // text depends only on their number; every value is bound).
  const std::string head = "INSERT INTO request_facts (request_id, position, name, value) VALUES ";
  std::string sql = head;
  std::vector<SqlValue> values = {result.request};
  auto flush = [&] {
    if (values.size() > 1) db_->Run(sql, values);
    sql = head;
    values.resize(1);
  };
  int position = 0;
  for (const auto& fact : facts) {
    ++position;
    if (fact.first == kProductKeyFact) continue;  // never in clear
    const size_t at = values.size();
    sql += std::string(at > 1 ? ", " : "") + "($1, $" + Digits(at + 1) + ", $" + Digits(at + 2) + ", $" +
           Digits(at + 3) + ")";
    values.insert(values.end(), {position, fact.first, fact.second});
    if (values.size() > 3 * kFactsPerStatement) flush();
  }
  flush();
  return result;
}

void Register::UpdateMachine(const std::vector<SqlValue>& params) {
  db_->Run(
      "UPDATE machines SET last_seen = $2, hostname = $4, productkey_digest = $5, macaddress = $6,"
      " productkey_tail = $7, customer = CASE WHEN customer = '' THEN $3 ELSE customer END WHERE id = $1",
      params);
}

std::optional<MachineRecord> Register::Machine(int64_t id) {
  const SqlRows rows = db_->Run(std::string("SELECT ") + kMachineColumns + " FROM machines WHERE id = $1", {id});
  if (rows.empty()) return std::nullopt;
  return MachineOf(rows[0]);
}

std::vector<LicenceRecord> Register::LicencesOf(int64_t machine) {
  std::vector<LicenceRecord> licences;
  for (const SqlRow& row :
       db_->Run(std::string("SELECT ") + kLicenceColumns + " FROM licences WHERE machine_id = $1 ORDER BY id",
                {machine}))
    licences.push_back(LicenceOf(row));
  return licences;
}

std::vector<HistoryStep> Register::History(int64_t machine) {
  std::vector<HistoryStep> steps;
  const SqlRows requests = db_->Run(
      std::string("SELECT ") + kRequestColumns + " FROM requests WHERE machine_id = $1 ORDER BY id", {machine});
  std::optional<StoredIdentity> previous;
  for (const SqlRow& row : requests) {
    HistoryStep step;
    step.request = RequestOf(row);
    step.time = step.request->received;
    if (previous) {
      step.hasPrevious = true;
      Compare(*previous, step.request->identity, IdentityPolicy(), step.changes);
    }
    previous = step.request->identity;
    steps.push_back(std::move(step));
  }
  for (LicenceRecord& licence : LicencesOf(machine)) {
    HistoryStep step;
    step.time = licence.issued;
    step.licence = std::move(licence);
    steps.push_back(std::move(step));
  }
  // Oldest first; within one second a licence right after the request it
  // was issued from.
  auto rank = [](const HistoryStep& step) {
    return step.request ? step.request->id * 2 : step.licence->request.value_or(0) * 2 + 1;
  };
  std::stable_sort(steps.begin(), steps.end(), [&](const HistoryStep& a, const HistoryStep& b) {
    return a.time != b.time ? a.time < b.time : rank(a) < rank(b);
  });
  return steps;
}

std::vector<MachineRecord> Register::Machines(const std::string& customer, const std::string& product) {
  std::string sql = std::string("SELECT ") + kMachineColumns + " FROM machines WHERE (customer = $1 OR $2 = 0)";
  std::vector<SqlValue> params = {customer, customer.empty() ? 0 : 1};
  if (!product.empty()) {
    sql +=
        " AND (id IN (SELECT machine_id FROM licences WHERE product = $3)"
        " OR id IN (SELECT machine_id FROM requests WHERE product = $3 AND machine_id IS NOT NULL))";
    params.push_back(product);
  }
  std::vector<MachineRecord> machines;
  for (const SqlRow& row : db_->Run(sql + " ORDER BY id", params)) machines.push_back(MachineOf(row));
  return machines;
}

SeatDecision Register::TakeSeat(int64_t machine, const IssueRequest& request) {
  const std::vector<SqlValue> key = {request.customer, request.product};
  SqlRows seats = db_->Run(
      "SELECT machines, max_transfers, transfers FROM seats WHERE customer = $1 AND product = $2", key);
  if (seats.empty()) {
    // A customer's first licence for a product: one machine unless told.
    db_->Run(
        "INSERT INTO seats (customer, product, machines, max_transfers, transfers) VALUES ($1, $2, $3, $4, 0)",
        {request.customer, request.product, request.machines.value_or(1),
         request.maxTransfers ? SqlValue(*request.maxTransfers) : SqlValue()});
  } else {
    if (request.machines)
      db_->Run("UPDATE seats SET machines = $3 WHERE customer = $1 AND product = $2",
               {request.customer, request.product, *request.machines});
    if (request.maxTransfers)
      db_->Run("UPDATE seats SET max_transfers = $3 WHERE customer = $1 AND product = $2",
               {request.customer, request.product, *request.maxTransfers});
  }
  seats = db_->Run("SELECT machines, max_transfers, transfers FROM seats WHERE customer = $1 AND product = $2", key);
  const int64_t allowed = Number(seats.at(0)[0]);
  const std::optional<int64_t> maxTransfers = OptionalNumber(seats[0][1]);
  const int64_t transfers = Number(seats[0][2]);

  SeatDecision decision;
  for (const SqlRow& row : db_->Run(
           "SELECT DISTINCT l.machine_id FROM licences l JOIN machines m ON m.id = l.machine_id"
           " WHERE l.customer = $1 AND l.product = $2 AND l.revoked IS NULL AND m.retired IS NULL"
           " ORDER BY l.machine_id",
           key))
    decision.holders.push_back(Number(row[0]));
  const bool holds = std::find(decision.holders.begin(), decision.holders.end(), machine) != decision.holders.end();
  if (holds) {
    decision.seat = "reissue";
  } else if (static_cast<int64_t>(decision.holders.size()) < allowed) {
    decision.seat = "new";
  } else if (!request.transferFrom) {
    std::string names;
    for (int64_t holder : decision.holders) names += (names.empty() ? "" : ", ") + Digits(holder);
    throw RegisterRefusal(RegisterRefusal::kSeatLimit,
                          "the licence for this customer and product allows " + Digits(allowed) +
                              (allowed == 1 ? " machine" : " machines") + ", all in use (machine " + names +
                              "); give --transfer FROM to move one");
  } else {
    const int64_t from = *request.transferFrom;
    if (std::find(decision.holders.begin(), decision.holders.end(), from) == decision.holders.end())
      throw RegisterRefusal(RegisterRefusal::kNotSeatHolder,
                            "machine " + Digits(from) + " holds no seat of this customer's licence for the product");
    if (maxTransfers && transfers >= *maxTransfers)
      throw RegisterRefusal(RegisterRefusal::kTransferLimit,
                            "this customer's licence for the product allows " + Digits(*maxTransfers) +
                                " transfers, all made");
    db_->Run("UPDATE seats SET transfers = transfers + 1 WHERE customer = $1 AND product = $2", key);
    db_->Run("UPDATE machines SET retired = $2 WHERE id = $1", {from, request.now});
    db_->Run(
        "UPDATE licences SET revoked = $4 WHERE machine_id = $1 AND customer = $2 AND product = $3"
        " AND revoked IS NULL",
        {from, request.customer, request.product, request.now});
    decision.seat = "transfer";
  }
  return decision;
}

void Register::RecordLicence(const LicenceRecord& licence) {
  db_->Run(
      "INSERT INTO licences (serial, customer, product, machine_id, request_id, key_id, issued, seat, terms)"
      " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
      {licence.serial, licence.customer, licence.product, licence.machine,
       licence.request ? SqlValue(*licence.request) : SqlValue(), SqlValue::OrNull(licence.keyId ? &*licence.keyId : nullptr),
       licence.issued, licence.seat, licence.terms});
}

std::vector<std::string> Register::RevokedSerials(int64_t now) {
  // The licences' texts a page at a time, so that memory holds one page of
  // them however many there are; the expiry is the text's own.
  const int64_t kPage = 5000;
  std::vector<std::string> serials;
  int64_t after = 0;
  for (;;) {
    const SqlRows rows = db_->Run(
        "SELECT id, serial, terms FROM licences WHERE revoked IS NOT NULL AND id > $1 ORDER BY id LIMIT $2",
        {after, kPage});
    for (const SqlRow& row : rows) {
      after = Number(row[0]);
      if (!row[1]) continue;
      LicenceText licence;
      // A text that cannot be read keeps its serial: leaving out what is
      // revoked is never the safe side.
      if (row[2] && ReadLicenceText(*row[2], &licence) == LicenceReadCode::kRead && !licence.terms.perpetual &&
          licence.terms.expires < now)
        continue;
      serials.push_back(*row[1]);
    }
    if (static_cast<int64_t>(rows.size()) < kPage) break;
  }
  std::sort(serials.begin(), serials.end());
  return serials;
}

std::vector<LicenceRecord> Register::Revoke(const std::vector<std::string>& serials, int64_t now) {
  std::vector<LicenceRecord> revoked;
  for (const std::string& serial : serials) {
    db_->Run("UPDATE licences SET revoked = $2 WHERE serial = $1 AND revoked IS NULL", {serial, now});
    const SqlRows rows =
        db_->Run(std::string("SELECT ") + kLicenceColumns + " FROM licences WHERE serial = $1", {serial});
    if (rows.empty())
      throw RegisterRefusal(RegisterRefusal::kNoSuchLicence, "no licence has the serial " + serial);
    revoked.push_back(LicenceOf(rows[0]));
  }
  return revoked;
}
