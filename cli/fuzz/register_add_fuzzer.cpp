// Fuzz target for "tallyvar register add --each": arbitrary standard input
// (sealed texts, near misses, garbage, the window's form) recorded into one
// register that lives across runs, so that later texts meet the machines of
// earlier ones. An input that starts with a NUL byte is instead a recipe of
// requests, sealed here so that the register meets what random bytes rarely
// make: facts that are not UTF-8 and very long facts, fpguids reused with
// other facts, shared keys and customers.
//
// Each input runs on an SQLite file and, when a PostgreSQL server can be
// started (register/testing; FUZZ_REGISTER_POSTGRES=0 leaves it out), on a
// database of that server too. After every run the register must be
// consistent: the command ended in 0, 10 or a reading code; every request
// attached to a machine unless it was ambiguous; every machine a request
// points at exists; no request of a customer on another customer's machine;
// no product key stored in clear; every text in the stored form and every
// digest that of its text; and, on SQLite, SQLite's own check passes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/dispatch.h"
#include "cli/exitcodes.h"
#include "cli/subcommand.h"
#include "container/klicencefile.h"
#include "register/register.h"
#include "register/storedtext.h"
#include "register/testing/pgserver.h"

namespace {

// Runs between two fresh registers, so that one stays small and fast.
const int kRunsPerRegister = 500;
// A recipe's host name may be repeated up to 255 times this many bytes.
const size_t kLongFactUnit = 64;

const std::string& Path() {
  static const std::string path = "/tmp/register_add_fuzzer_" + std::to_string(getpid()) + ".sqlite";
  return path;
}

void RemoveRegister() {
  for (const char* suffix : {"", "-wal", "-shm"}) std::remove((Path() + suffix).c_str());
}

PgServer* server = nullptr;
void StopServer() {
  delete server;
  server = nullptr;
}

std::string Count(Database& db, const char* sql) {
  const SqlRows rows = db.Run(sql);
  return rows.empty() || !rows[0][0] ? std::string("?") : *rows[0][0];
}

// Standard input of a recipe: each line is one request, its fields split by
// 0x01: fpguid, host name, product key, MAC address. A host name that
// starts with 0x02 and a count byte is its rest repeated count times
// kLongFactUnit bytes' worth. The first byte chooses the customer.
std::string Recipe(const std::string& data, std::string* customer) {
  static const char* const kCustomers[] = {"", "A", "B"};
  *customer = data.empty() ? "" : kCustomers[static_cast<uint8_t>(data[0]) % 3];
  std::string in;
  std::istringstream lines(data.empty() ? data : data.substr(1));
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields(1);
    for (char c : line) {
      if (c == '\x01' && fields.size() < 4)
        fields.emplace_back();
      else if (c != '\0')
        fields.back() += c;
    }
    fields.resize(4);
    std::string& host = fields[1];
    if (host.size() >= 2 && host[0] == '\x02' && host.size() > 2) {
      const std::string unit = host.substr(2);
      const size_t times = static_cast<uint8_t>(host[1]) * kLongFactUnit / unit.size() + 1;
      host.clear();
      for (size_t t = 0; t < times; ++t) host += unit;
    }
    KLicenceFile sealer("", nullptr, 1);
    static const char* const kNames[] = {"host.fpguid", "host.hostname", "host.productkey", "host.macaddress"};
    for (size_t f = 0; f < 4; ++f)
      if (!fields[f].empty()) sealer.SetKey(kNames[f], fields[f].c_str());
    char* text = nullptr;
    sealer.Serialize(&text);
    if (text != nullptr) in += std::string(text) + "\n";
    delete[] text;
  }
  return in;
}

// Every text of a column in the stored form (and, with digestColumn, its
// digest that of the text).
void CheckTexts(Database& d, const std::string& table, const std::string& column, const char* digestColumn) {
  const std::string sql = "SELECT " + column + (digestColumn ? std::string(", ") + digestColumn : "") + " FROM " + table;
  for (const SqlRow& row : d.Run(sql)) {
    if (!row[0]) {
      if (digestColumn && row[1]) std::abort();
      continue;
    }
    std::string bytes;
    if (!ReadStoredText(*row[0], &bytes)) std::abort();
    if (digestColumn && (!row[1] || *row[1] != TextDigest(bytes))) std::abort();
  }
}

void RunOn(const std::string& db, const std::string& input, const std::string& customer, bool sqlite) {
  std::istringstream in(input);
  std::ostringstream out, err;
  CommandIo io{in, out, err};
  std::vector<std::string> args = {"tallyvar", "register", "add", "--db", db, "--each"};
  if (!customer.empty()) args.insert(args.end(), {"--customer", customer});
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(&arg[0]);
  const int code = RunTallyvar(static_cast<int>(argv.size()), argv.data(), io);
  if (code != kExitOk && code != kExitBatchFailed && code != kExitUnreadable) {
    std::fprintf(stderr, "register add ended in %d: %s\n", code, err.str().c_str());
    std::abort();
  }

  std::unique_ptr<Register> reg = Register::Open(db, RegisterAccess::kCreate);
  Database& d = reg->Db();
  if (sqlite && Count(d, "PRAGMA quick_check") != "ok") std::abort();
  if (Count(d, "SELECT count(*) FROM requests WHERE (machine_id IS NULL) <> (outcome = 'ambiguous')") != "0")
    std::abort();
  if (Count(d, "SELECT count(*) FROM requests r WHERE machine_id IS NOT NULL AND NOT EXISTS"
               " (SELECT 1 FROM machines m WHERE m.id = r.machine_id)") != "0")
    std::abort();
  if (Count(d, "SELECT count(*) FROM requests r JOIN machines m ON m.id = r.machine_id"
               " WHERE r.customer <> '' AND m.customer <> r.customer") != "0")
    std::abort();
  if (Count(d, "SELECT count(*) FROM request_facts WHERE name = 'host.productkey'") != "0") std::abort();
  if (Count(d, "SELECT count(*) FROM machines WHERE productkey_digest IS NOT NULL AND length(productkey_digest) <> 64") !=
      "0")
    std::abort();
  CheckTexts(d, "machines", "hostname", "hostname_digest");
  CheckTexts(d, "machines", "macaddress", "macaddress_digest");
  CheckTexts(d, "machines", "customer", nullptr);
  CheckTexts(d, "requests", "hostname", nullptr);
  CheckTexts(d, "requests", "fpguid", nullptr);
  CheckTexts(d, "request_facts", "name", nullptr);
  CheckTexts(d, "request_facts", "value", nullptr);
}

}  // namespace

// Before the first input, outside its time limit: the server takes seconds
// to start. Path() is made first, so that it outlives the exit handlers.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Path();
  std::atexit(RemoveRegister);
  const char* postgres = std::getenv("FUZZ_REGISTER_POSTGRES");
  if (!postgres || std::string(postgres) != "0") {
    server = new PgServer();
    std::atexit(StopServer);
    if (server->Uri().empty()) std::fprintf(stderr, "register_add_fuzzer: no PostgreSQL server; SQLite only\n");
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int runs = 0;
  static std::string pgDatabase;
  if (runs++ % kRunsPerRegister == 0) {
    RemoveRegister();
    if (server && !server->Uri().empty()) pgDatabase = server->NewDatabase();
  }

  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string customer, input = bytes;
  if (!bytes.empty() && bytes[0] == '\0') input = Recipe(bytes.substr(1), &customer);
  RunOn(Path(), input, customer, true);
  if (!pgDatabase.empty()) RunOn(pgDatabase, input, customer, false);
  return 0;
}
