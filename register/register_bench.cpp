// The register's speed (native Release builds only; not a test): adding
// synthetic requests in batched transactions, and finding a request among
// the registered machines, on an SQLite file and on a PostgreSQL server of
// the benchmark's own (register/testing).
//
//   REGISTER_BENCH_MACHINES=N   machines added, then searched (default
//                               1,000,000 on SQLite)
//   REGISTER_BENCH_PG_MACHINES=N  the same on PostgreSQL (default 100,000)
//
// BM_Add adds N new machines' requests, 2000 a transaction, as `register add
// --each` batches them; its items_per_second is the figure. BM_Find then
// finds 10,000 requests of random registered machines whose MAC address
// changed (one fact differs: a known machine under the default tolerance);
// the median and 99th percentile of one find are its counters.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "register/register.h"
#include "register/testing/pgserver.h"
#include "register/testing/synthtexts.h"

using namespace tallyvar::licence;

namespace {

const size_t kBatch = 2000;
const int kFinds = 10000;

size_t EnvCount(const char* name, size_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

struct EngineRun {
  std::string location;
  std::unique_ptr<Register> reg;
  size_t machines = 0;
};

PgServer* server = nullptr;

EngineRun& Engine(bool postgres) {
  static EngineRun sqlite, pg;
  EngineRun& run = postgres ? pg : sqlite;
  if (run.reg) return run;
  if (postgres) {
    if (!server) server = new PgServer();
    run.location = server->NewDatabase();
    run.machines = EnvCount("REGISTER_BENCH_PG_MACHINES", 100000);
  } else {
    run.location = "/tmp/register_bench_" + std::to_string(getpid()) + ".sqlite";
    run.machines = EnvCount("REGISTER_BENCH_MACHINES", 1000000);
  }
  run.reg = Register::Open(run.location, RegisterAccess::kCreate);
  return run;
}

void BM_Add(benchmark::State& state) {
  EngineRun& run = Engine(state.range(0) == 1);
  AddOptions options;
  options.customer = "Example Ltd";
  options.product = "Tallyvar Reports";
  options.policy.tolerate = 1;
  uint64_t next = 0;
  for (auto _ : state) {
    run.reg->Transaction(true, [&] {
      for (size_t i = 0; i < kBatch; ++i) run.reg->Add(SyntheticFacts(next + i, 0), options, 1800000000);
    });
    next += kBatch;
  }
  state.SetItemsProcessed(static_cast<int64_t>(next));
}

void BM_Find(benchmark::State& state) {
  EngineRun& run = Engine(state.range(0) == 1);
  std::mt19937_64 random(42);
  IdentityPolicy policy;
  policy.tolerate = 1;
  std::vector<double> micros;
  size_t found = 0;
  for (auto _ : state) {
    const Keys facts = SyntheticFacts(random() % run.machines, 1);
    const auto start = std::chrono::steady_clock::now();
    std::vector<Candidate> matches;
    run.reg->Transaction(false, [&] { matches = run.reg->Find(facts, policy); });
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    found += matches.size();
  }
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(micros.size());
}

void Declare(bool postgres) {
  const size_t machines = postgres ? EnvCount("REGISTER_BENCH_PG_MACHINES", 100000)
                                   : EnvCount("REGISTER_BENCH_MACHINES", 1000000);
  const char* name = postgres ? "PostgreSQL" : "SQLite";
  benchmark::RegisterBenchmark((std::string("BM_Add/") + name).c_str(), BM_Add)
      ->Arg(postgres)
      ->Iterations(static_cast<benchmark::IterationCount>(std::max<size_t>(1, machines / kBatch)))
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((std::string("BM_Find/") + name).c_str(), BM_Find)
      ->Arg(postgres)
      ->Iterations(kFinds)
      ->UseRealTime()
      ->Unit(benchmark::kMicrosecond);
}

}  // namespace

int main(int argc, char** argv) {
  Declare(false);
  Declare(true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const char* suffix : {"", "-wal", "-shm"})
    std::remove(("/tmp/register_bench_" + std::to_string(getpid()) + ".sqlite" + suffix).c_str());
  delete server;
  return 0;
}
