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
#include "register/storedtext.h"
#include "register/volumekeys.h"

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

const char kLicenceColumns[] =
    "id, serial, customer, product, machine_id, request_id, key_id, issued, seat, terms, revoked";
const char kRequestColumns[] =
    "id, fpguid, fpdate, received, machine_id, outcome, customer, product, note, hostname, "
    "productkey_digest, productkey_tail, macaddress";

// A text read back from a column that holds a stored form: its bytes.
std::optional<std::string> Raw(const std::optional<std::string>& stored) {
  if (!stored) return std::nullopt;
  std::string bytes;
  if (!ReadStoredText(*stored, &bytes)) throw RegisterUnusable("holds a text the register did not write");
  return bytes;
}
std::string RawOrEmpty(const std::optional<std::string>& stored) { return Raw(stored).value_or(""); }

// A text from outside, bound in its stored form.
SqlValue Stored(const std::string& bytes) { return SqlValue(StoredText(bytes)); }
SqlValue Stored(const std::optional<std::string>& bytes) { return bytes ? Stored(*bytes) : SqlValue(); }
SqlValue Stored(const std::string* bytes) { return bytes ? Stored(*bytes) : SqlValue(); }

int64_t Number(const std::optional<std::string>& text) {
  return text ? std::strtoll(text->c_str(), nullptr, 10) : 0;
}
std::optional<int64_t> OptionalNumber(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return Number(text);
}

LicenceRecord LicenceOf(const SqlRow& row) {
  LicenceRecord licence;
  licence.id = Number(row[0]);
  licence.serial = row[1].value_or("");
  licence.customer = RawOrEmpty(row[2]);
  licence.product = RawOrEmpty(row[3]);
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
  request.fpguid = Raw(row[1]);
  request.fpdate = Raw(row[2]);
  request.received = Number(row[3]);
  request.machine = OptionalNumber(row[4]);
  request.outcome = row[5].value_or("");
  request.customer = RawOrEmpty(row[6]);
  request.product = RawOrEmpty(row[7]);
  request.note = RawOrEmpty(row[8]);
  request.identity.values[0] = Raw(row[9]);
  request.identity.values[1] = row[10];
  request.identity.productKeyTail = Raw(row[11]);
  request.identity.values[2] = Raw(row[12]);
  return request;
}

// The value a person reads for fact f of an identity: the product key's tail.
std::optional<std::string> Shown(const StoredIdentity& identity, size_t f) {
  return f == kProductKeyIndex ? identity.productKeyTail : identity.values[f];
}

// Compares a request with a reference (a machine, or the previous request)
// as `match` does: each fact's state, then the judgement. A shared product
// key, equal on both sides, is shown as the same but judged as absent from
// both: it is no evidence.
IdentityJudgement Compare(const StoredIdentity& reference, const StoredIdentity& candidate,
                          const IdentityPolicy& policy, FactComparison (&facts)[kIdentityFactCount],
                          bool keyShared = false, bool* keyDisregarded = nullptr) {
  FactState states[kIdentityFactCount];
  for (size_t f = 0; f < kIdentityFactCount; ++f) {
    const auto& a = reference.values[f];
    const auto& b = candidate.values[f];
    states[f] = ClassifyFact(a.has_value(), b.has_value(), a && b && *a == *b);
    facts[f].state = states[f];
    facts[f].before = Shown(reference, f);
    facts[f].after = Shown(candidate, f);
  }
  const bool disregarded = keyShared && states[kProductKeyIndex] == FactState::kSame;
  if (disregarded) states[kProductKeyIndex] = FactState::kAbsent;
  if (keyDisregarded) *keyDisregarded = disregarded;
  return JudgeIdentity(states, policy);
}

// hostname, productkey_digest, macaddress, productkey_tail, hostname_digest,
// macaddress_digest: the columns of an identity, in this order.
std::vector<SqlValue> IdentityParams(const StoredIdentity& identity) {
  const auto& host = identity.values[0];
  const auto& mac = identity.values[2];
  return {Stored(host),
          SqlValue::OrNull(identity.values[1] ? &*identity.values[1] : nullptr),
          Stored(mac),
          Stored(identity.productKeyTail),
          host ? SqlValue(TextDigest(*host)) : SqlValue(),
          mac ? SqlValue(TextDigest(*mac)) : SqlValue()};
}

// The facts of a request as request_facts keeps them: all but the product
// key, each with its place in the text.
std::vector<StoredFact> FactsKept(const Keys& facts) {
  std::vector<StoredFact> kept;
  int position = 0;
  for (const auto& fact : facts) {
    ++position;
    if (fact.first != kProductKeyFact) kept.push_back({position, fact.first, fact.second});
  }
  return kept;
}

std::string Digits(int64_t n) { return std::to_string(n); }

}  // namespace

const char kMachineColumns[] =
    "id, customer, hostname, productkey_digest, productkey_tail, macaddress, first_seen, last_seen, retired";

MachineRecord MachineOfRow(const SqlRow& row) {
  MachineRecord machine;
  machine.id = Number(row[0]);
  machine.customer = RawOrEmpty(row[1]);
  machine.identity.values[0] = Raw(row[2]);
  machine.identity.values[1] = row[3];
  machine.identity.productKeyTail = Raw(row[4]);
  machine.identity.values[2] = Raw(row[5]);
  machine.firstSeen = Number(row[6]);
  machine.lastSeen = Number(row[7]);
  machine.retired = OptionalNumber(row[8]);
  return machine;
}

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
    identity.volumeKey = IsPublishedVolumeKey(*value);
  }
  return identity;
}

std::vector<Candidate> Register::Judge(const StoredIdentity& identity, const IdentityPolicy& policy,
                                       std::optional<int64_t> only, const std::string& customer,
                                       std::vector<Candidate>* others, bool* sharedOut) {
  SqlRows rows;
  if (only) {
    static const std::string byId = std::string("SELECT ") + kMachineColumns + " FROM machines WHERE id = $1";
    rows = db_->Run(byId, {*only});
  } else {
    const std::vector<SqlValue> params = IdentityParams(identity);
    static const std::string candidates =
        std::string("SELECT ") + kMachineColumns +
        " FROM machines WHERE retired IS NULL AND"
        " (hostname_digest = $1 OR productkey_digest = $2 OR macaddress_digest = $3) ORDER BY id";
    rows = db_->Run(candidates, {params[4], params[1], params[5]});
  }
  // A key that another machine in use holds too is shared: a machine that
  // holds it is one of two or more.
  bool keyShared = identity.volumeKey;
  if (!keyShared && identity.values[kProductKeyIndex]) {
    const SqlRows holders = db_->Run(
        "SELECT count(*) FROM machines WHERE productkey_digest = $1 AND retired IS NULL",
        {*identity.values[kProductKeyIndex]});
    keyShared = !holders.empty() && Number(holders[0][0]) >= 2;
  }
  if (sharedOut) *sharedOut = keyShared && identity.values[kProductKeyIndex];
  std::vector<Candidate> matches;
  for (const SqlRow& row : rows) {
    Candidate candidate;
    candidate.machine = MachineOfRow(row);
    const IdentityJudgement judgement =
        Compare(candidate.machine.identity, identity, policy, candidate.facts, keyShared, &candidate.sharedKey);
    candidate.differing = judgement.differing;
    // --machine chooses among the machines a request matches; it never
    // makes a machine of another one.
    if (!judgement.match) continue;
    const std::string& owner = candidate.machine.customer;
    if (!customer.empty() && !owner.empty() && owner != customer) {
      if (others) others->push_back(std::move(candidate));
      continue;
    }
    matches.push_back(std::move(candidate));
  }
  auto best = [](const Candidate& a, const Candidate& b) { return a.differing < b.differing; };
  std::stable_sort(matches.begin(), matches.end(), best);
  if (others) std::stable_sort(others->begin(), others->end(), best);
  return matches;
}

std::vector<Candidate> Register::Find(const Keys& facts, const IdentityPolicy& policy) {
  return Judge(Identity(facts), policy, std::nullopt, std::string(), nullptr);
}

AddResult Register::Add(const Keys& facts, const AddOptions& options, int64_t now) {
  AddResult result;
  const std::string* guid = FindFact(facts, kGuidFact);
  const std::optional<std::string> guidDigest = RequestIdDigest(guid);
  const StoredIdentity identity = Identity(facts);
  const std::vector<StoredFact> kept = FactsKept(facts);
  const std::string factsDigest = FactsDigest(kept, identity.values[kProductKeyIndex]);
  auto refuseMachine = [&] {
    throw RegisterRefusal(RegisterRefusal::kNoSuchMachine,
                          "machine " + Digits(*options.machine) +
                              " is not in use in the register, is another customer's, or the request does not"
                              " match it");
  };
  if (guidDigest) {
    // The same request sent again: every fact the same, the same customer
    // (or none named now), and a machine that is not retired. Newest first:
    // a text that a retired machine sent is a later machine's now.
    static const std::string same =
        "SELECT r.id, r.machine_id, r.customer, m.retired FROM requests r LEFT JOIN machines m ON m.id = r.machine_id"
        " WHERE r.fpguid_digest = $1 AND r.facts_digest = $2 ORDER BY r.id DESC";
    const std::string customer = StoredText(options.customer);
    for (const SqlRow& seen : db_->Run(same, {*guidDigest, factsDigest})) {
      if (!options.customer.empty() && seen[2].value_or("") != customer) continue;
      if (seen[1] && seen[3]) continue;
      result.outcome = AddOutcome::kRepeat;
      result.request = Number(seen[0]);
      result.machine = OptionalNumber(seen[1]);
      if (result.machine) return result;
      // Recorded before as ambiguous: attached now when --machine names
      // the machine, else its matches named again.
      result.matches = Judge(identity, options.policy, options.machine, options.customer, nullptr);
      if (!options.machine) return result;
      if (result.matches.empty() || result.matches[0].machine.retired) refuseMachine();
      result.outcome = AddOutcome::kKnown;
      result.machine = *options.machine;
      UpdateMachine(*result.machine, now, options.customer, identity);
      db_->Run("UPDATE requests SET machine_id = $1, outcome = 'known' WHERE id = $2",
               {*result.machine, result.request});
      return result;
    }
    const SqlRows reused = db_->Run(
        "SELECT min(id) FROM requests WHERE fpguid_digest = $1 AND facts_digest <> $2", {*guidDigest, factsDigest});
    if (!reused.empty() && reused[0][0]) result.fpguidSentBefore = Number(reused[0][0]);
  }
  result.matches = Judge(identity, options.policy, options.machine, options.customer, &result.otherCustomers,
                         &result.productKeyShared);
  if (options.machine && (result.matches.empty() || result.matches[0].machine.retired)) refuseMachine();

  if (result.matches.empty()) {
    result.outcome = AddOutcome::kNew;
    std::vector<SqlValue> params = IdentityParams(identity);
    params.insert(params.begin(), {Stored(options.customer), now});
    const SqlRows made = db_->Run(
        "INSERT INTO machines (customer, first_seen, last_seen, hostname, productkey_digest, macaddress,"
        " productkey_tail, hostname_digest, macaddress_digest) VALUES ($1, $2, $2, $3, $4, $5, $6, $7, $8)"
        " RETURNING id",
        params);
    result.machine = Number(made.at(0)[0]);
  } else if (result.matches.size() == 1 || options.machine) {
    result.outcome = AddOutcome::kKnown;
    result.machine = result.matches[0].machine.id;
    result.matches.resize(1);
    // The machine's facts are its latest request's.
    UpdateMachine(*result.machine, now, options.customer, identity);
  } else {
    result.outcome = AddOutcome::kAmbiguous;
  }

  const std::string* date = FindFact(facts, kDateFact);
  std::vector<SqlValue> request = {Stored(guid), Stored(date), now,
                                   result.machine ? SqlValue(*result.machine) : SqlValue(),
                                   result.outcome == AddOutcome::kNew     ? "new"
                                   : result.outcome == AddOutcome::kKnown ? "known"
                                                                          : "ambiguous",
                                   Stored(options.customer), Stored(options.product), Stored(options.note),
                                   guidDigest ? SqlValue(*guidDigest) : SqlValue(), factsDigest};
  const std::vector<SqlValue> identityParams = IdentityParams(identity);
  request.insert(request.end(), identityParams.begin(), identityParams.begin() + 4);
  const SqlRows made = db_->Run(
      "INSERT INTO requests (fpguid, fpdate, received, machine_id, outcome, customer, product, note,"
      " fpguid_digest, facts_digest, hostname, productkey_digest, macaddress, productkey_tail)"
      " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14) RETURNING id",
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
  for (const StoredFact& fact : kept) {  // never the product key in clear
    const size_t at = values.size();
    sql += std::string(at > 1 ? ", " : "") + "($1, $" + Digits(at + 1) + ", $" + Digits(at + 2) + ", $" +
           Digits(at + 3) + ")";
    values.insert(values.end(), {fact.position, Stored(fact.name), Stored(fact.value)});
    if (values.size() > 3 * kFactsPerStatement) flush();
  }
  flush();
  return result;
}

void Register::UpdateMachine(int64_t machine, int64_t now, const std::string& customer,
                             const StoredIdentity& identity) {
  std::vector<SqlValue> params = IdentityParams(identity);
  params.insert(params.begin(), {machine, now, Stored(customer)});
  db_->Run(
      "UPDATE machines SET last_seen = $2, hostname = $4, productkey_digest = $5, macaddress = $6,"
      " productkey_tail = $7, hostname_digest = $8, macaddress_digest = $9,"
      " customer = CASE WHEN customer = '' THEN $3 ELSE customer END WHERE id = $1",
      params);
}

std::optional<MachineRecord> Register::Machine(int64_t id) {
  const SqlRows rows = db_->Run(std::string("SELECT ") + kMachineColumns + " FROM machines WHERE id = $1", {id});
  if (rows.empty()) return std::nullopt;
  return MachineOfRow(rows[0]);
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
  std::vector<SqlValue> params = {Stored(customer), customer.empty() ? 0 : 1};
  if (!product.empty()) {
    sql +=
        " AND (id IN (SELECT machine_id FROM licences WHERE product = $3)"
        " OR id IN (SELECT machine_id FROM requests WHERE product = $3 AND machine_id IS NOT NULL))";
    params.push_back(Stored(product));
  }
  std::vector<MachineRecord> machines;
  for (const SqlRow& row : db_->Run(sql + " ORDER BY id", params)) machines.push_back(MachineOfRow(row));
  return machines;
}

SeatDecision Register::TakeSeat(int64_t machine, const IssueRequest& request) {
  const std::optional<MachineRecord> record = Machine(machine);
  if (!record)
    throw RegisterRefusal(RegisterRefusal::kNoSuchMachine, "there is no machine " + Digits(machine));
  if (record->retired)
    throw RegisterRefusal(RegisterRefusal::kNoSuchMachine,
                          "machine " + Digits(machine) + " was retired by a transfer; it takes no licence");
  if (!record->customer.empty() && record->customer != request.customer)
    throw RegisterRefusal(RegisterRefusal::kNoSuchMachine,
                          "machine " + Digits(machine) + " is another customer's");
  const std::vector<SqlValue> key = {Stored(request.customer), Stored(request.product)};
  SqlRows seats = db_->Run(
      "SELECT machines, max_transfers, transfers FROM seats WHERE customer = $1 AND product = $2", key);
  if (seats.empty()) {
    // A customer's first licence for a product: one machine unless told.
    db_->Run(
        "INSERT INTO seats (customer, product, machines, max_transfers, transfers) VALUES ($1, $2, $3, $4, 0)",
        {key[0], key[1], request.machines.value_or(1),
         request.maxTransfers ? SqlValue(*request.maxTransfers) : SqlValue()});
  } else {
    if (request.machines)
      db_->Run("UPDATE seats SET machines = $3 WHERE customer = $1 AND product = $2",
               {key[0], key[1], *request.machines});
    if (request.maxTransfers)
      db_->Run("UPDATE seats SET max_transfers = $3 WHERE customer = $1 AND product = $2",
               {key[0], key[1], *request.maxTransfers});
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
    // A transfer names the seat to move here; this machine has one already.
    if (request.transferFrom)
      throw RegisterRefusal(RegisterRefusal::kNotSeatHolder,
                            "machine " + Digits(machine) +
                                " holds a seat already; --transfer moves a seat to a machine that holds none");
    decision.seat = "reissue";
    decision.superseded = Supersede(machine, request);
  } else if (request.transferFrom) {
    // Honoured even when a seat is free: the vendor asked for FROM to go.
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
        {from, key[0], key[1], request.now});
    decision.seat = "transfer";
  } else if (static_cast<int64_t>(decision.holders.size()) < allowed) {
    decision.seat = "new";
  } else {
    std::string names;
    for (int64_t holder : decision.holders) names += (names.empty() ? "" : ", ") + Digits(holder);
    throw RegisterRefusal(RegisterRefusal::kSeatLimit,
                          "the licence for this customer and product allows " + Digits(allowed) +
                              (allowed == 1 ? " machine" : " machines") + ", all in use (machine " + names +
                              "); give --transfer FROM to move one");
  }
  return decision;
}

std::vector<std::string> Register::Supersede(int64_t machine, const IssueRequest& request) {
  std::vector<std::string> superseded;
  if (!request.request) return superseded;
  static const char kFacts[] = "hostname, productkey_digest, macaddress";
  const SqlRows now = db_->Run(std::string("SELECT ") + kFacts + " FROM requests WHERE id = $1", {*request.request});
  if (now.empty()) return superseded;
  // Stored forms compare as their bytes do.
  for (const SqlRow& row : db_->Run(
           "SELECT l.id, l.serial, r.id, r.hostname, r.productkey_digest, r.macaddress FROM licences l"
           " LEFT JOIN requests r ON r.id = l.request_id"
           " WHERE l.machine_id = $1 AND l.customer = $2 AND l.product = $3 AND l.revoked IS NULL ORDER BY l.id",
           {machine, Stored(request.customer), Stored(request.product)})) {
    const bool same = row[2] && row[3] == now[0][0] && row[4] == now[0][1] && row[5] == now[0][2];
    if (same) continue;
    db_->Run("UPDATE licences SET revoked = $2 WHERE id = $1", {*row[0], request.now});
    superseded.push_back(row[1].value_or(""));
  }
  return superseded;
}

void Register::RecordLicence(const LicenceRecord& licence) {
  db_->Run(
      "INSERT INTO licences (serial, customer, product, machine_id, request_id, key_id, issued, seat, terms)"
      " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
      {licence.serial, Stored(licence.customer), Stored(licence.product), licence.machine,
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
    // Any text the caller gave is bound in its stored form: it matches a
    // serial exactly when it is one.
    db_->Run("UPDATE licences SET revoked = $2 WHERE serial = $1 AND revoked IS NULL", {Stored(serial), now});
    const SqlRows rows =
        db_->Run(std::string("SELECT ") + kLicenceColumns + " FROM licences WHERE serial = $1", {Stored(serial)});
    if (rows.empty())
      throw RegisterRefusal(RegisterRefusal::kNoSuchLicence, "no licence has the serial " + serial);
    revoked.push_back(LicenceOf(rows[0]));
  }
  return revoked;
}
