// The vendor's register: every fingerprint received and every licence
// issued, in an SQLite file or on a PostgreSQL server (register/database.h),
// under the schema of register/schema.h (docs/register.md).
//
// A machine is what the requests of one computer have in common. A request
// joins a machine when `match`'s judgement (licence/identity.h), under the
// register's tolerance, finds it the same machine as exactly one registered
// machine; the machine's facts then become the request's. Candidates come
// from an equality on any one identity fact, through the facts' indexes:
// under any tolerance the judgement allows (at most two of the three facts
// differing) a match shares at least one fact.
//
// The product key is never stored: only its digest (HMAC-SHA-256 under the
// register's own random key) and its last five characters.
//
// Every operation here runs inside the caller's transaction (Transaction).
#ifndef TALLYVAR_REGISTER_REGISTER_H_
#define TALLYVAR_REGISTER_REGISTER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "licence/identity.h"
#include "register/database.h"
#include "register/schema.h"

// Where the register lives, from --db (when given), else the environment's
// TALLYVAR_REGISTER, else $XDG_DATA_HOME/tallyvar/register.sqlite (HOME's
// .local/share when XDG_DATA_HOME is unset or empty). "" when none of them
// names a place (no HOME either).
std::string RegisterLocation(const std::string* given);

// Whether a location names a PostgreSQL server: a postgresql:// or
// postgres:// URI, or a libpq keyword=value string (it starts with one of
// libpq's usual keywords, host, port, dbname, user, service and the like,
// and '='). Anything else is an SQLite file's path.
bool IsPostgresLocation(const std::string& location);

// The identity facts of one request (or one machine) as the register keeps
// them: the product key as its digest, in kIdentityFacts's order.
struct StoredIdentity {
  std::optional<std::string> values[tallyvar::licence::kIdentityFactCount];  // productkey: its digest
  std::optional<std::string> productKeyTail;              // last five characters
};

struct MachineRecord {
  int64_t id = 0;
  std::string customer;
  StoredIdentity identity;
  int64_t firstSeen = 0, lastSeen = 0;
  std::optional<int64_t> retired;
};

struct LicenceRecord {
  int64_t id = 0;
  std::string serial, customer, product;
  int64_t machine = 0;
  std::optional<int64_t> request;
  std::optional<std::string> keyId;
  int64_t issued = 0;
  std::string seat;   // "new", "reissue" or "transfer"
  std::string terms;  // the licence text as issued
  std::optional<int64_t> revoked;
};

// One fact of a request compared with a machine's: the state, and the
// machine's and the request's values (the product key as its tail).
struct FactComparison {
  tallyvar::licence::FactState state = tallyvar::licence::FactState::kAbsent;
  std::optional<std::string> before, after;
};

struct Candidate {
  MachineRecord machine;
  FactComparison facts[tallyvar::licence::kIdentityFactCount];
  size_t differing = 0;
};

enum class AddOutcome { kNew, kKnown, kRepeat, kAmbiguous };
// "new machine", "known machine", "same request", "ambiguous".
const char* AddOutcomeWords(AddOutcome outcome);

struct AddResult {
  AddOutcome outcome = AddOutcome::kNew;
  int64_t request = 0;                    // the request's row (for kRepeat: the earlier one)
  std::optional<int64_t> machine;         // none for kAmbiguous (and a repeat of one)
  // kKnown: the one; kAmbiguous, and a repeat of an ambiguous request:
  // every one, best first.
  std::vector<Candidate> matches;
};

struct AddOptions {
  std::string customer, product, note;
  tallyvar::licence::IdentityPolicy policy;                 // the register's tolerance
  std::optional<int64_t> machine;        // attach to this machine (--machine)
};

struct RequestRecord {
  int64_t id = 0;
  std::optional<std::string> fpguid, fpdate;
  int64_t received = 0;
  std::optional<int64_t> machine;
  std::string outcome, customer, product, note;
  StoredIdentity identity;
};

// One step of a machine's history: a request (with its facts' changes from
// the machine's previous request) or a licence.
struct HistoryStep {
  int64_t time = 0;
  std::optional<RequestRecord> request;
  FactComparison changes[tallyvar::licence::kIdentityFactCount];  // for a request after the first
  bool hasPrevious = false;
  std::optional<LicenceRecord> licence;
};

// A refusal the command line reports with an exit code of its own.
class RegisterRefusal : public std::runtime_error {
 public:
  enum Kind { kNoSuchMachine, kNoSuchLicence, kAmbiguous, kSeatLimit, kTransferLimit, kNotSeatHolder,
              kNoSuchEntitlement };
  RegisterRefusal(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind What() const { return kind_; }

 private:
  Kind kind_;
};

struct IssueRequest {
  std::string customer, product;
  std::optional<int> machines;       // --machines: the seat count (kept for later issues)
  std::optional<int> maxTransfers;   // --max-transfers
  std::optional<int64_t> transferFrom;
  int64_t now = 0;
};

// The seat a licence takes: "new", "reissue" or "transfer".
struct SeatDecision {
  std::string seat;
  std::vector<int64_t> holders;  // the machines holding the seats before
};

class Register {
 public:
  // Opens (creating an SQLite file or the tables when needed) and prepares
  // the schema. Throws RegisterUnusable or DatabaseError.
  static std::unique_ptr<Register> Open(const std::string& location);

  Database& Db() { return *db_; }

  // Runs body in one transaction, again (a few times) when a concurrent
  // writer won. Throws what body throws, or DatabaseError.
  void Transaction(bool write, const std::function<void()>& body);

  // The request's identity as stored.
  StoredIdentity Identity(const tallyvar::container::Keys& facts) const;

  // Records one received request (see AddOutcome). Throws
  // RegisterRefusal(kNoSuchMachine) for an options.machine that is none.
  AddResult Add(const tallyvar::container::Keys& facts, const AddOptions& options, int64_t now);

  // The machines the facts match under policy, best first (fewest facts
  // differing, then oldest).
  std::vector<Candidate> Find(const tallyvar::container::Keys& facts,
                              const tallyvar::licence::IdentityPolicy& policy);

  std::optional<MachineRecord> Machine(int64_t id);
  std::vector<LicenceRecord> LicencesOf(int64_t machine);
  std::vector<HistoryStep> History(int64_t machine);
  // Machines (of a customer, when not ""); with product not "", those that
  // asked for it or hold a licence for it.
  std::vector<MachineRecord> Machines(const std::string& customer, const std::string& product);

  // Decides the seat of a licence for machine under the customer's licence
  // for the product, records --machines and --max-transfers, and retires the
  // machine of a transfer (its licences for the product revoked). Throws
  // RegisterRefusal for a seat limit, a transfer limit, or a transfer from
  // a machine that holds no seat.
  SeatDecision TakeSeat(int64_t machine, const IssueRequest& request);
  void RecordLicence(const LicenceRecord& licence);

  // Marks the licences revoked at now (a licence revoked before keeps its
  // time). Throws RegisterRefusal(kNoSuchLicence) naming the first unknown
  // serial: then nothing is revoked.
  std::vector<LicenceRecord> Revoke(const std::vector<std::string>& serials, int64_t now);
  // The serials of every licence marked revoked, ascending.
  std::vector<std::string> RevokedSerials();

 private:
  explicit Register(std::unique_ptr<Database> db);
  std::vector<Candidate> Judge(const StoredIdentity& identity, const tallyvar::licence::IdentityPolicy& policy,
                               std::optional<int64_t> only);
  // The machine's facts become a request's: machine, now, customer, then
  // the identity's parameters.
  void UpdateMachine(const std::vector<SqlValue>& params);

  std::unique_ptr<Database> db_;
  std::string digestKey_;  // raw bytes
};

#endif  // TALLYVAR_REGISTER_REGISTER_H_
