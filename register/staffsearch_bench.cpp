// The staff's machine search over a large register (native Release builds
// only; not a test): one page (50 machines, newest first, with their
// licences counted) by each field the search takes, on an SQLite file of
// 1,000,000 machines that the benchmark fills itself, once, with bulk
// inserts (the facts' digests made here, as the register makes them) and
// its indexes built after the rows.
//
//   STAFF_BENCH_MACHINES=N   machines in the register (default 1,000,000)
//
// The register: 1,000 customers of N/1,000 machines each, every machine a
// host name, MAC address and product-key tail of its own, and every fourth
// one a licence. Each benchmark runs 2,000 searches of random machines; its
// counters are the median and 99th percentile of one page, in ms.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "register/staff.h"
#include "register/storedtext.h"

namespace {

const int kSearches = 2000;
const size_t kRowsPerInsert = 500;
const size_t kCustomers = 1000;

size_t Machines() {
  const char* text = std::getenv("STAFF_BENCH_MACHINES");
  return text && *text ? std::strtoull(text, nullptr, 10) : 1000000;
}

std::string Location() { return "/tmp/staffsearch_bench_" + std::to_string(getpid()) + ".sqlite"; }

// Machine i's facts (i from 1).
std::string Customer(size_t i) {
  char text[32];
  std::snprintf(text, sizeof text, "Customer %04zu", i % kCustomers);
  return text;
}
std::string Host(size_t i) { return "WS-" + std::to_string(i); }
std::string Mac(size_t i) {
  char text[16];
  std::snprintf(text, sizeof text, "02%010zX", i);
  return text;
}
std::string KeyTail(size_t i) {
  static const char kLetters[] = "BCDFGHJKMPQRTVWXY2346789";  // 24, as product keys use
  std::string tail;
  for (int c = 0; c < 5; ++c, i /= 24) tail += kLetters[i % 24];
  return tail;
}
std::string Serial(size_t i) {
  char text[40];
  std::snprintf(text, sizeof text, "%032zx", i * 2654435761u);
  return text;
}

// Runs rows [1, count] through `row` (which appends one row's values) into
// `head` a statement of kRowsPerInsert rows at a time.
void BulkInsert(Database& db, const std::string& head, size_t columns, size_t count, size_t step,
                const std::function<void(size_t, std::vector<SqlValue>*)>& row) {
  std::string sql;
  std::vector<SqlValue> values;
  auto flush = [&] {
    if (!values.empty()) db.Run(sql, values);
    sql = head;
    values.clear();
  };
  flush();
  for (size_t i = step; i <= count; i += step) {
    std::string tuple = values.empty() ? "(" : ", (";
    for (size_t c = 0; c < columns; ++c)
      tuple += (c ? ", $" : "$") + std::to_string(values.size() + c + 1);
    sql += tuple + ")";
    row(i, &values);
    if (values.size() >= kRowsPerInsert * columns) flush();
  }
  flush();
}

Register& Filled() {
  static std::unique_ptr<Register> reg;
  if (reg) return *reg;
  reg = Register::Open(Location(), RegisterAccess::kCreate);
  reg->Db().Run("PRAGMA cache_size = -262144");  // 256 MiB while filling
  const size_t n = Machines();
  const auto start = std::chrono::steady_clock::now();
  reg->Transaction(true, [&] {
    Database& db = reg->Db();
    // The tables' indexes are built after their rows, sorted once, rather
    // than grown a row at a time.
    std::vector<std::string> indexes;
    for (const SqlRow& row : db.Run(
             "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name IN ('machines', 'licences')"
             " AND sql IS NOT NULL")) {
      db.Run("DROP INDEX " + row[0].value_or(""));  // the schema's own names
      indexes.push_back(row[1].value_or(""));
    }
    BulkInsert(db,
               "INSERT INTO machines (id, customer, hostname, hostname_digest, macaddress, macaddress_digest,"
               " productkey_tail, first_seen, last_seen) VALUES ",
               9, n, 1, [](size_t i, std::vector<SqlValue>* v) {
                 const std::string host = Host(i), mac = Mac(i);
                 v->insert(v->end(), {static_cast<int64_t>(i), StoredText(Customer(i)), host, TextDigest(host), mac,
                                      TextDigest(mac), KeyTail(i), int64_t{1800000000}, int64_t{1800000000}});
               });
    BulkInsert(db,
               "INSERT INTO licences (serial, customer, product, machine_id, issued, seat, terms) VALUES ", 7, n, 4,
               [](size_t i, std::vector<SqlValue>* v) {
                 v->insert(v->end(), {Serial(i), StoredText(Customer(i)), "Reports", static_cast<int64_t>(i),
                                      int64_t{1800000000}, "new", "terms"});
               });
    for (const std::string& sql : indexes) db.Run(sql);
  });
  reg->Db().Run("PRAGMA cache_size = -65536");  // searched as the register is kept
  // No ANALYZE: a register is never analysed, so the planner works as it
  // does in use, from the schema alone.
  std::fprintf(stderr, "filled %zu machines in %.1f s\n", n,
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return *reg;
}

// kSearches pages of the query that `make` builds for a random machine.
void Pages(benchmark::State& state, const std::function<MachineQuery(size_t)>& make) {
  Register& reg = Filled();
  const size_t n = Machines();
  std::mt19937_64 random(42);
  std::vector<double> millis;
  size_t found = 0;
  for (auto _ : state) {
    const MachineQuery query = make(random() % n + 1);
    const auto start = std::chrono::steady_clock::now();
    std::vector<MachineSummary> page;
    reg.Transaction(false, [&] { page = SearchMachines(reg, query); });
    millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    found += page.size();
  }
  std::sort(millis.begin(), millis.end());
  state.counters["p50_ms"] = millis[millis.size() / 2];
  state.counters["p99_ms"] = millis[millis.size() * 99 / 100];
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(millis.size());
}

MachineQuery Query() { return MachineQuery(); }

void Declare(const char* name, std::function<MachineQuery(size_t)> make) {
  benchmark::RegisterBenchmark(name, [make](benchmark::State& state) { Pages(state, make); })
      ->Iterations(kSearches)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  Declare("BM_Search/customer", [](size_t i) {
    MachineQuery q = Query();
    q.customer = Customer(i);
    return q;
  });
  // A later page of a customer: from the cursor of a machine in the middle.
  Declare("BM_Search/customer_page", [](size_t i) {
    MachineQuery q = Query();
    q.customer = Customer(i);
    q.after = static_cast<int64_t>(i);
    return q;
  });
  Declare("BM_Search/host", [](size_t i) {
    MachineQuery q = Query();
    q.host = Host(i);
    return q;
  });
  Declare("BM_Search/mac", [](size_t i) {
    MachineQuery q = Query();
    std::string mac = Mac(i);
    for (size_t at = 10; at >= 2; at -= 2) mac.insert(at, ":");
    q.mac = mac;
    return q;
  });
  Declare("BM_Search/key", [](size_t i) {
    MachineQuery q = Query();
    q.keyTail = KeyTail(i);
    for (char& c : q.keyTail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return q;
  });
  Declare("BM_Search/serial", [](size_t i) {
    MachineQuery q = Query();
    q.serial = Serial((i + 3) / 4 * 4);
    return q;
  });
  Declare("BM_Search/customer_host", [](size_t i) {
    MachineQuery q = Query();
    q.customer = Customer(i);
    q.host = Host(i);
    return q;
  });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const char* suffix : {"", "-wal", "-shm"}) std::remove((Location() + suffix).c_str());
  return 0;
}
