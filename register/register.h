// The vendor's register: every fingerprint received and every licence
// issued, in an SQLite file or on a PostgreSQL server (register/database.h),
// under the schema of register/schema.h (docs/register.md, which also
// states the judgement rules below for the vendor).
//
// Every fact of a request is chosen by its sender: anyone can seal a
// fingerprint. The register's judgement therefore rests on these rules:
//
// * A machine is what the requests of one computer have in common. A
//   request joins a machine when `match`'s judgement (licence/identity.h),
//   under the register's tolerance, finds it the same machine as exactly one
//   machine in use (not retired) of its customer, or of none yet; the
//   machine's facts then become the request's. Candidates come from an
//   equality on any one identity fact, through the facts' digests' indexes:
//   under any tolerance the judgement allows (at most two of the three facts
//   differing) a match shares at least one fact.
// * Matching never crosses customers: another customer's machine that the
//   facts match is reported (AddResult::otherCustomers) and never joined.
//   A request that names no customer (the vendor's own record) is judged
//   against every machine.
// * A product key that many machines share is no evidence: one of the
//   published volume-licensing client keys (register/volumekeys.h), or a key
//   that another machine in use already holds. It then counts as a fact
//   that neither side has.
// * host.fpguid is the sender's choice: a request is "the same request sent
//   again" only when every fact is the same, its customer is the same (or
//   it names none) and its machine is not retired. A request that reuses an
//   fpguid with other facts is a new request judged on its facts, and the
//   reuse is reported. The collector's placeholder "n/a" names no request.
// * A retired machine stays retired: nothing joins it, and a request from
//   it (even the very text it once sent) is a new machine.
// * Issuing again to a machine whose facts changed supersedes its earlier
//   licences: they are marked revoked (TakeSeat).
//
// Texts from outside are kept in their stored form (register/storedtext.h):
// any byte string is stored on both engines. The product key is never
// stored: only its digest (HMAC-SHA-256 under the register's own random
// key) and its last five characters.
//
// Every operation here runs inside the caller's transaction (Transaction).
// The desk and the command line use the same calls: Add records a request,
// TakeSeat decides its machine's seat, RecordLicence records the licence.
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
#include "register/location.h"
#include "register/schema.h"

// The identity facts of one request (or one machine) as the register keeps
// them: the product key as its digest, in kIdentityFacts's order.
// Every text is the raw bytes (the stored form is the database's business).
struct StoredIdentity {
  std::optional<std::string> values[tallyvar::licence::kIdentityFactCount];  // productkey: its digest
  std::optional<std::string> productKeyTail;              // last five characters
  bool volumeKey = false;  // the product key is a published volume-licensing key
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

// For the register's other look-ups (register/staff.h): the columns a
// machine is read from, as a SELECT from machines lists them, and a row of
// them read.
extern const char kMachineColumns[];
MachineRecord MachineOfRow(const SqlRow& row);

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
  // Both hold the same product key, but it is shared (a volume key, or held
  // by another machine as well): it counted as absent from both.
  bool sharedKey = false;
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
  // Machines of other customers that the facts match: never joined. For
  // the vendor's eyes: they name another customer's machine and facts.
  std::vector<Candidate> otherCustomers;
  // The first request whose host.fpguid this one reuses with other facts.
  std::optional<int64_t> fpguidSentBefore;
  // The request's product key is shared (a volume key, or one that more
  // than one machine in use holds): it was no evidence.
  bool productKeyShared = false;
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
              kNoSuchEntitlement, kNoSuchToken, kNameTaken, kRevokedAlready };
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
  // The request the licence is issued from (AddResult::request): a reissue
  // to facts other than an earlier licence's supersedes that licence.
  std::optional<int64_t> request;
  int64_t now = 0;
};

// The seat a licence takes: "new", "reissue" or "transfer".
struct SeatDecision {
  std::string seat;
  std::vector<int64_t> holders;  // the machines holding the seats before
  // The serials of the machine's licences for the product that this reissue
  // superseded (marked revoked): those issued from other identity facts.
  std::vector<std::string> superseded;
};

// What a command may do to the register it opens.
enum class RegisterAccess {
  // Looks up only: an SQLite file is opened read-only, so a register in a
  // read-only folder serves (an older register is still brought forward,
  // which writes).
  kRead,
  // Changes a register that exists.
  kWrite,
  // May make the register where there is none: an SQLite file and its
  // folders, or the tables in an empty PostgreSQL database. Only the
  // commands that record what a customer sent (add, issue) make one; with
  // any other access a missing register is refused (RegisterMissing).
  kCreate,
};

// No register where the location points (and the access may not make one).
class RegisterMissing : public RegisterUnusable {
 public:
  using RegisterUnusable::RegisterUnusable;
};

class Register {
 public:
  // Opens the register at location (register/location.h) and prepares the
  // schema. Nothing in a database is changed before it is known to be a
  // register of a version this build reads, or an empty one that access
  // may make into a register: a foreign or newer file is refused as it was.
  // SQLite's ":memory:" is refused (it would keep nothing). Throws
  // RegisterMissing, RegisterUnusable or DatabaseError.
  static std::unique_ptr<Register> Open(const std::string& location, RegisterAccess access);

  Database& Db() { return *db_; }

  // Runs body in one transaction, again (a few times) when a concurrent
  // writer won. Throws what body throws, or DatabaseError.
  void Transaction(bool write, const std::function<void()>& body);

  // The request's identity as stored.
  StoredIdentity Identity(const tallyvar::container::Keys& facts) const;

  // Records one received request (see AddOutcome and the rules above).
  // Throws RegisterRefusal(kNoSuchMachine) for an options.machine that is
  // none, retired, another customer's, or not matched by the request.
  AddResult Add(const tallyvar::container::Keys& facts, const AddOptions& options, int64_t now);

  // The machines in use that the facts match under policy, of any customer,
  // best first (fewest facts differing, then oldest).
  std::vector<Candidate> Find(const tallyvar::container::Keys& facts,
                              const tallyvar::licence::IdentityPolicy& policy);

  std::optional<MachineRecord> Machine(int64_t id);
  std::vector<LicenceRecord> LicencesOf(int64_t machine);
  std::vector<HistoryStep> History(int64_t machine);
  // Machines (of a customer, when not ""); with product not "", those that
  // asked for it or hold a licence for it.
  std::vector<MachineRecord> Machines(const std::string& customer, const std::string& product);

  // Decides the seat of a licence for machine under the customer's licence
  // for the product and records --machines and --max-transfers. A machine
  // that holds a seat is a reissue (superseding its licences for other
  // facts); with transferFrom, FROM is retired (its licences for the
  // product revoked, the transfer counted) and the seat is a transfer,
  // whether or not a seat is free; else a free seat is new. Throws
  // RegisterRefusal for a machine that is none, retired or another
  // customer's (kNoSuchMachine), a seat limit, a transfer limit, a transfer
  // from a machine that holds no seat, or to one that holds one.
  SeatDecision TakeSeat(int64_t machine, const IssueRequest& request);
  void RecordLicence(const LicenceRecord& licence);
  // Supersedes the machine's licences for the customer's product issued from
  // identity facts other than request.request's (marked revoked at
  // request.now); their serials. TakeSeat's reissue, and an entitlement's.
  std::vector<std::string> Supersede(int64_t machine, const IssueRequest& request);

  // Marks the licences revoked at now (a licence revoked before keeps its
  // time). Throws RegisterRefusal(kNoSuchLicence) naming the first unknown
  // serial: then nothing is revoked.
  std::vector<LicenceRecord> Revoke(const std::vector<std::string>& serials, int64_t now);
  // The serials of every licence marked revoked that has not expired by
  // now (a verifier refuses an expired licence anyway), ascending.
  std::vector<std::string> RevokedSerials(int64_t now);

 private:
  explicit Register(std::unique_ptr<Database> db);
  // The machines that identity matches under policy (only: that machine),
  // of customer (any, for ""), best first; other customers' matches go to
  // *others when given.
  std::vector<Candidate> Judge(const StoredIdentity& identity, const tallyvar::licence::IdentityPolicy& policy,
                               std::optional<int64_t> only, const std::string& customer,
                               std::vector<Candidate>* others, bool* keyShared = nullptr);
  // The machine's facts become the identity's; its customer is set when it
  // had none.
  void UpdateMachine(int64_t machine, int64_t now, const std::string& customer, const StoredIdentity& identity);
  std::unique_ptr<Database> db_;
  std::string digestKey_;  // raw bytes
};

#endif  // TALLYVAR_REGISTER_REGISTER_H_
