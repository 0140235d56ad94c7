// Fuzz target for "tallyvar register add --each": arbitrary standard input
// (sealed texts, near misses, garbage, the window's form) recorded into one
// SQLite register that lives across runs, so that later texts meet the
// machines of earlier ones. After every run the register must be
// consistent: the command ended in 0, 10 or a reading code; every request
// attached to a machine unless it was ambiguous; every machine a request
// points at exists; no product key stored in clear; and SQLite's own check
// passes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "cli/dispatch.h"
#include "cli/exitcodes.h"
#include "cli/subcommand.h"
#include "register/register.h"

namespace {

// Runs between two fresh registers, so that one stays small and fast.
const int kRunsPerRegister = 500;

const std::string& Path() {
  static const std::string path = "/tmp/register_add_fuzzer_" + std::to_string(getpid()) + ".sqlite";
  return path;
}

void RemoveRegister() {
  for (const char* suffix : {"", "-wal", "-shm"}) std::remove((Path() + suffix).c_str());
}

std::string Count(Database& db, const char* sql) {
  const SqlRows rows = db.Run(sql);
  return rows.empty() || !rows[0][0] ? std::string("?") : *rows[0][0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = Path();
  static int runs = 0;
  if (runs == 0) std::atexit(RemoveRegister);
  if (runs++ % kRunsPerRegister == 0) RemoveRegister();

  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::ostringstream out, err;
  CommandIo io{in, out, err};
  std::string db = path;
  char program[] = "tallyvar", name[] = "register", add[] = "add", each[] = "--each", option[] = "--db";
  char* argv[] = {program, name, add, option, &db[0], each};
  const int code = RunTallyvar(6, argv, io);
  if (code != kExitOk && code != kExitBatchFailed && code != kExitUnreadable) std::abort();

  std::unique_ptr<Register> reg = Register::Open(path, RegisterAccess::kCreate);
  Database& d = reg->Db();
  if (Count(d, "PRAGMA quick_check") != "ok") std::abort();
  if (Count(d, "SELECT count(*) FROM requests WHERE (machine_id IS NULL) <> (outcome = 'ambiguous')") != "0")
    std::abort();
  if (Count(d, "SELECT count(*) FROM requests r WHERE machine_id IS NOT NULL AND NOT EXISTS"
               " (SELECT 1 FROM machines m WHERE m.id = r.machine_id)") != "0")
    std::abort();
  if (Count(d, "SELECT count(*) FROM request_facts WHERE name = 'host.productkey'") != "0") std::abort();
  if (Count(d, "SELECT count(*) FROM machines WHERE productkey_digest IS NOT NULL AND length(productkey_digest) <> 64") !=
      "0")
    std::abort();
  return 0;
}
