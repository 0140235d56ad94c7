// Throughput of batch reading: "tallyvar read --each" over a queue of
// 100,000 fingerprints, run in-process on memory streams (so the figure is
// the reader's, not the disk's). Native Release builds only; not a test.
#include <cstdio>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "cli/dispatch.h"
#include "cli/subcommand.h"
#include "container/klicencefile.h"

namespace {

const int kFingerprints = 100000;

// One fingerprint per line, each with its own GUID, as a vendor's queue holds
// them.
const std::string& Queue() {
  static const std::string queue = [] {
    std::string lines;
    for (int i = 0; i < kFingerprints; ++i) {
      KLicenceFile container("", nullptr, 1);
      char guid[64];
      std::snprintf(guid, sizeof guid, "{2F1A9C3E-7B44-4D2A-9E61-%012d}", i);
      container.SetKey("host.fpguid", guid);
      container.SetKey("host.fpdate", "20261215-105145");
      container.SetKey("host.hostname", "WS-ACCOUNTS-07");
      container.SetKey("host.productkey", "7KQ2M-9XW4T-PB6RD-3HJ8V-CF2YG");
      container.SetKey("host.macaddress", "001A2B3C4D5E");
      char* text = nullptr;
      container.Serialize(&text);
      lines += text;
      lines += '\n';
      delete[] text;
    }
    return lines;
  }();
  return queue;
}

// Counts what it is given and keeps none of it.
class CountingBuffer : public std::streambuf {
 public:
  size_t count = 0;

 protected:
  int_type overflow(int_type c) override {
    ++count;
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    count += static_cast<size_t>(n);
    return n;
  }
};

void Run(benchmark::State& state, bool json) {
  const std::string& queue = Queue();
  for (auto _ : state) {
    std::istringstream in(queue);
    CountingBuffer counter;
    std::ostream out(&counter);
    std::ostringstream err;
    CommandIo io{in, out, err};
    char program[] = "tallyvar", read[] = "read", each[] = "--each", asJson[] = "--json";
    char* argv[] = {program, read, each, asJson};
    if (RunTallyvar(json ? 4 : 3, argv, io) != 0) state.SkipWithError("a fingerprint did not read");
    benchmark::DoNotOptimize(counter.count);
  }
  state.SetItemsProcessed(state.iterations() * kFingerprints);
}

void BM_ReadEach100k(benchmark::State& state) { Run(state, false); }
BENCHMARK(BM_ReadEach100k)->Unit(benchmark::kMillisecond);

void BM_ReadEachJson100k(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_ReadEachJson100k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
