// Costs of sealing and reading a fingerprint, against the floors that its
// deflate and inflate steps alone set, of each step of reading on its own,
// and of the primitives beside their library counterparts. Native Release
// builds only; not a test.
//
// Deflate's state (about 270 KB) dominates both sealing and its floor. glibc
// returns it to the system at every deflateEnd (the heap top exceeds the trim
// threshold) and the next deflateInit faults it back in, page by page: that
// is what the tool, sealing once per run, pays. glibc raises its thresholds
// on its own after a large block is freed, which would switch later cases to
// a warm heap; main() therefore fixes them at their defaults, and the
// *_WarmHeap cases measure the warm heap explicitly (compute alone).
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <openssl/aes.h>
#include <zlib.h>

#include "container/base32.h"
#include "container/crc.h"
#include "container/fast/kernels.h"
#include "container/inflatewhole.h"
#include "container/kaescodec.h"
#include "container/klegacyaescodec.h"
#include "container/keydocument.h"
#include "container/klicencefile.h"
#include "container/scrambler.h"

using tallyvar::container::Base32Status;
using tallyvar::container::CheckedBase32RequiredSize;
using tallyvar::container::CpuFeature;
using tallyvar::container::DecodeCheckedBase32;
using tallyvar::container::InflateWhole;
using tallyvar::container::kCrc32Polynomial;
using tallyvar::container::KernelsLimitedTo;
using tallyvar::container::KeyList;
using tallyvar::container::ReadKeyDocument;
using tallyvar::container::UnscrambleBytes;
using tallyvar::container::UnscrambleBytesSerial;

namespace {

// A document like the tool's: five host facts with realistic values.
const char* const kFacts[][2] = {
    {"host.fpguid", "{2F1A9C3E-7B44-4D2A-9E61-0C5B8D7F3A12}"},
    {"host.fpdate", "2026-12-15 10:51:45"},
    {"host.hostname", "WS-ACCOUNTS-07"},
    {"host.productkey", "7KQ2M-9XW4T-PB6RD-3HJ8V-CF2YG"},
    {"host.macaddress", "00-1A-2B-3C-4D-5E"},
};

void FillKeys(KLicenceFile* container) {
  for (const auto& fact : kFacts) container->SetKey(fact[0], fact[1]);
}

std::string SealedFingerprint() {
  KLicenceFile container("", nullptr, 1);
  FillKeys(&container);
  char* text = nullptr;
  container.Serialize(&text);
  std::string sealed(text);
  delete[] text;
  return sealed;
}

// The wrapped text that sealing deflates.
std::string WrappedFingerprint() {
  KLicenceFile container("", nullptr, 1);
  FillKeys(&container);
  char* printed = nullptr;
  container.Print(&printed);
  std::string wrapped = std::string("LFHEAD_[") + printed + "]_LFTAIL";
  delete[] printed;
  return wrapped;
}

// The sealed fingerprint's deflate stream, as sealing makes it.
struct DeflatedFingerprint {
  DeflatedFingerprint() : wrapped(WrappedFingerprint()), stream(compressBound(wrapped.size())) {
    uLongf size = stream.size();
    compress2(stream.data(), &size, reinterpret_cast<const Bytef*>(wrapped.data()),
              wrapped.size(), 9);
    stream.resize(size);
  }
  std::string wrapped;
  std::vector<Bytef> stream;
};

// The size of a fingerprint's block: its deflate stream and 4 length bytes.
int FingerprintBlockSize() { return static_cast<int>(DeflatedFingerprint().stream.size()) + 4; }

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> data(size);
  uint32_t x = 2463534242u;
  for (auto& b : data) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  return data;
}

// glibc's default trim and mmap thresholds: 128 KiB.
const int kDefaultMallocThreshold = 128 * 1024;

// While alive, freed memory stays with the process (no trimming).
class WarmHeap {
 public:
  WarmHeap() {
#ifdef __GLIBC__
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
  }
  ~WarmHeap() {
#ifdef __GLIBC__
    mallopt(M_TRIM_THRESHOLD, kDefaultMallocThreshold);
#endif
  }
};

void BM_SealFingerprint(benchmark::State& state) {
  for (auto _ : state) {
    KLicenceFile container("", nullptr, 1);
    FillKeys(&container);
    char* text = nullptr;
    if (container.Serialize(&text) != 0) state.SkipWithError("sealing failed");
    benchmark::DoNotOptimize(text);
    delete[] text;
  }
}
BENCHMARK(BM_SealFingerprint);

void BM_Compress2Floor(benchmark::State& state) {
  const std::string wrapped = WrappedFingerprint();
  std::vector<Bytef> out(compressBound(wrapped.size()));
  for (auto _ : state) {
    uLongf size = out.size();
    if (compress2(out.data(), &size, reinterpret_cast<const Bytef*>(wrapped.data()),
                  wrapped.size(), 9) != Z_OK)
      state.SkipWithError("compress2 failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(std::to_string(wrapped.size()) + " bytes wrapped");
}
BENCHMARK(BM_Compress2Floor);

void BM_SealFingerprint_WarmHeap(benchmark::State& state) {
  WarmHeap warm;
  BM_SealFingerprint(state);
}
BENCHMARK(BM_SealFingerprint_WarmHeap);

void BM_Compress2Floor_WarmHeap(benchmark::State& state) {
  WarmHeap warm;
  BM_Compress2Floor(state);
}
BENCHMARK(BM_Compress2Floor_WarmHeap);

// The two parts of sealing beyond deflate, warm heap: building, printing
// and destroying the key document (the XML library's share), and the codec
// steps behind deflate (scrambler, CRC-32 and checked base-32) on a block of
// the size a fingerprint's deflate stream has. Floor plus both is about
// what sealing costs.
void BM_BuildAndPrintDocument_WarmHeap(benchmark::State& state) {
  WarmHeap warm;
  for (auto _ : state) {
    KLicenceFile container("", nullptr, 1);
    FillKeys(&container);
    char* printed = nullptr;
    container.Print(&printed);
    benchmark::DoNotOptimize(printed);
    delete[] printed;
  }
}
BENCHMARK(BM_BuildAndPrintDocument_WarmHeap);

void BM_SealCodecSteps_WarmHeap(benchmark::State& state) {
  WarmHeap warm;
  const int size = FingerprintBlockSize();
  const std::vector<uint8_t> plain = Pattern(static_cast<size_t>(size));
  std::vector<uint8_t> block(static_cast<size_t>(size) + 4);
  std::vector<char> text(static_cast<size_t>(CheckedBase32RequiredSize(size + 4)));
  CreateSharedCrcCalculator();
  for (auto _ : state) {
    std::copy(plain.begin(), plain.end(), block.begin());
    ScrambleBytes(block.data(), size, 0x5A);
    const uint32_t crc = Crc32(block.data(), size, kCrc32Polynomial, 0);
    for (int k = 0; k < 4; ++k)
      block[static_cast<size_t>(size + k)] = static_cast<uint8_t>(crc >> (8 * k));
    int textSize = static_cast<int>(text.size());
    if (!EncodeCheckedBase32(block.data(), size + 4, text.data(), &textSize))
      state.SkipWithError("encoding failed");
    benchmark::DoNotOptimize(text.data());
  }
  DestroySharedCrcCalculator();
  state.SetLabel(std::to_string(size) + " bytes scrambled");
}
BENCHMARK(BM_SealCodecSteps_WarmHeap);

// One read of a sealed fingerprint, as a vendor's reader does it.
bool ReadOnce(const std::string& sealed) {
  KLicenceFile reader("", nullptr, 1);
  const bool read = reader.Deserialize(sealed.data(), sealed.size()) == 0;
  benchmark::DoNotOptimize(reader);
  return read;
}

// One inflate of the stream into out (room for one byte more than the
// wrapped text), in the one-call form the reader uses: all output room at
// once and Z_FINISH, so that zlib keeps no window. zlib checks the stream's
// Adler-32 itself, byte by byte, as a plain inflate does.
bool InflateOnce(const DeflatedFingerprint& deflated, std::vector<Bytef>* out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(deflated.stream.data());
  z.avail_in = static_cast<uInt>(deflated.stream.size());
  z.next_out = out->data();
  z.avail_out = static_cast<uInt>(out->size());
  const bool whole =
      inflate(&z, Z_FINISH) == Z_STREAM_END && z.total_out == deflated.wrapped.size();
  inflateEnd(&z);
  benchmark::DoNotOptimize(out->data());
  return whole;
}

// The same through the reader's own inflate, which checks the sum with
// Adler32 instead.
bool InflateOnceReadersWay(const DeflatedFingerprint& deflated, std::vector<Bytef>* out) {
  const bool whole = InflateWhole(deflated.stream.data(), deflated.stream.size(), out->data(),
                                  out->size(), deflated.wrapped.size());
  benchmark::DoNotOptimize(out->data());
  return whole;
}

void RunRead(benchmark::State& state) {
  const std::string sealed = SealedFingerprint();
  for (auto _ : state) {
    if (!ReadOnce(sealed)) state.SkipWithError("read failed");
  }
  state.SetLabel(std::to_string(sealed.size()) + " characters");
}

void BM_ReadFingerprint(benchmark::State& state) { RunRead(state); }
BENCHMARK(BM_ReadFingerprint);

// The same on a processor without the vector instructions the reader can
// use beyond the x86_64 baseline (AVX2, AVX-512, PCLMULQDQ): every step on
// its portable path or SSE2.
void BM_ReadFingerprint_Portable(benchmark::State& state) {
  KernelsLimitedTo baseline({CpuFeature::kSse2});
  RunRead(state);
}
BENCHMARK(BM_ReadFingerprint_Portable);

// The floor of reading: inflate alone, of the very deflate stream that
// BM_ReadFingerprint's text carries, under the same allocator settings.
// Reading should cost at most a quarter more than this.
void RunInflate(benchmark::State& state,
                bool (*inflateOnce)(const DeflatedFingerprint&, std::vector<Bytef>*)) {
  const DeflatedFingerprint deflated;
  std::vector<Bytef> out(deflated.wrapped.size() + 1);
  for (auto _ : state) {
    if (!inflateOnce(deflated, &out)) state.SkipWithError("inflate failed");
  }
  state.SetLabel(std::to_string(deflated.stream.size()) + " bytes deflated");
}

void BM_InflateFloor(benchmark::State& state) { RunInflate(state, InflateOnce); }
BENCHMARK(BM_InflateFloor);

// The same with the reader's own Adler-32 in place of zlib's: the floor
// that the reader's other steps are measured against.
void BM_InflateFloor_ReadersChecksum(benchmark::State& state) {
  RunInflate(state, InflateOnceReadersWay);
}
BENCHMARK(BM_InflateFloor_ReadersChecksum);

// The reading and the two floors in one loop, in alternating batches of
// 64, each batch timed on its own: ratios of their totals, which a machine
// whose speed drifts between (or within) the separate cases cannot skew.
// Reports each per call, and the read over each floor.
void BM_ReadOverInflateFloor(benchmark::State& state) {
  const std::string sealed = SealedFingerprint();
  const DeflatedFingerprint deflated;
  std::vector<Bytef> out(deflated.wrapped.size() + 1);
  constexpr int kBatch = 64;
  using Clock = std::chrono::steady_clock;
  Clock::duration reading{}, inflating{}, inflatingOwnSum{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      if (!ReadOnce(sealed)) state.SkipWithError("read failed");
    }
    const Clock::time_point read = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      if (!InflateOnce(deflated, &out)) state.SkipWithError("inflate failed");
    }
    const Clock::time_point inflated = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
      if (!InflateOnceReadersWay(deflated, &out)) state.SkipWithError("inflate failed");
    }
    const Clock::time_point end = Clock::now();
    reading += read - start;
    inflating += inflated - read;
    inflatingOwnSum += end - inflated;
  }
  const double calls = static_cast<double>(state.iterations()) * kBatch;
  const auto perCall = [calls](Clock::duration total) {
    return std::chrono::duration<double, std::nano>(total).count() / calls;
  };
  state.counters["read_ns"] = perCall(reading);
  state.counters["inflate_ns"] = perCall(inflating);
  state.counters["ratio"] = perCall(reading) / perCall(inflating);
  state.counters["ratio_readers_checksum"] = perCall(reading) / perCall(inflatingOwnSum);
}
BENCHMARK(BM_ReadOverInflateFloor);

// The reader's steps one by one on a block of a fingerprint's size: the
// forms of the unscrambler, the checked base-32 decoding (its CRC-32
// included) and one CRC-32 pass.

void RunUnscrambler(benchmark::State& state, void (*unscramble)(uint8_t*, int, uint8_t)) {
  const int size = FingerprintBlockSize();
  std::vector<uint8_t> scrambled = Pattern(static_cast<size_t>(size));
  ScrambleBytes(scrambled.data(), size, 0x5A);
  std::vector<uint8_t> block(scrambled.size());
  for (auto _ : state) {
    std::copy(scrambled.begin(), scrambled.end(), block.begin());
    unscramble(block.data(), size, 0x5A);
    benchmark::DoNotOptimize(block.data());
  }
  state.SetLabel(std::to_string(size) + " bytes");
}

void BM_UnscrambleFingerprintBlock(benchmark::State& state) {
  RunUnscrambler(state, UnscrambleBytes);
}
BENCHMARK(BM_UnscrambleFingerprintBlock);

void BM_UnscrambleFingerprintBlock_Portable(benchmark::State& state) {
  KernelsLimitedTo portable({});
  RunUnscrambler(state, UnscrambleBytes);
}
BENCHMARK(BM_UnscrambleFingerprintBlock_Portable);

void BM_UnscrambleFingerprintBlockSerial(benchmark::State& state) {
  RunUnscrambler(state, UnscrambleBytesSerial);
}
BENCHMARK(BM_UnscrambleFingerprintBlockSerial);

void BM_DecodeCheckedBase32FingerprintText(benchmark::State& state) {
  const std::string sealed = SealedFingerprint();
  std::vector<uint8_t> block;
  uint32_t crc = 0;
  CreateSharedCrcCalculator();
  for (auto _ : state) {
    if (DecodeCheckedBase32(sealed.data(), sealed.size(), &block, &crc) != Base32Status::kOk)
      state.SkipWithError("decoding failed");
    benchmark::DoNotOptimize(block.data());
  }
  DestroySharedCrcCalculator();
  state.SetLabel(std::to_string(sealed.size()) + " characters");
}
BENCHMARK(BM_DecodeCheckedBase32FingerprintText);

void BM_Crc32FingerprintBlock(benchmark::State& state) {
  const std::vector<uint8_t> block = Pattern(static_cast<size_t>(FingerprintBlockSize()));
  CreateSharedCrcCalculator();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        Crc32(block.data(), static_cast<int>(block.size()), kCrc32Polynomial, 0));
  }
  DestroySharedCrcCalculator();
  state.SetLabel(std::to_string(block.size()) + " bytes");
}
BENCHMARK(BM_Crc32FingerprintBlock);

// The table path alone, what CPUs without a carry-less multiply run, on the
// same block.
void BM_Crc32TablePathFingerprintBlock(benchmark::State& state) {
  const std::vector<uint8_t> block = Pattern(static_cast<size_t>(FingerprintBlockSize()));
  KCRCCalculator calculator(2, kCrc32Polynomial);
  KernelsLimitedTo portable({});
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        calculator.Compute(block.data(), static_cast<int>(block.size()), false, 0xFFFFFFFFu));
  }
  state.SetLabel(std::to_string(block.size()) + " bytes");
}
BENCHMARK(BM_Crc32TablePathFingerprintBlock);

// The document reader on a fingerprint's printed document, and a reading
// container's life without a text (the shared CRC calculator it holds, its
// name), the two steps of reading beyond the codecs.
void BM_ReadKeyDocumentFingerprint(benchmark::State& state) {
  KLicenceFile container("", nullptr, 1);
  FillKeys(&container);
  char* printed = nullptr;
  container.Print(&printed);
  const std::string document(printed);
  delete[] printed;
  for (auto _ : state) {
    KeyList keys;
    if (!ReadKeyDocument(document.data(), document.size(), &keys))
      state.SkipWithError("reading failed");
    const char* first = keys.empty() ? nullptr : keys.Name(0);
    benchmark::DoNotOptimize(first);
  }
  state.SetLabel(std::to_string(document.size()) + " characters");
}
BENCHMARK(BM_ReadKeyDocumentFingerprint);

void BM_ReadingContainerLife(benchmark::State& state) {
  for (auto _ : state) {
    KLicenceFile reader("", nullptr, 1);
    benchmark::DoNotOptimize(reader);
  }
}
BENCHMARK(BM_ReadingContainerLife);

// Sealing n distinct keys, the way "tallyvar seal" stores its lines: the
// fitted complexity should be n log n at most (the ordered name index), far
// from quadratic.
void BM_SealManyKeys(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back("host.key" + std::to_string(i));
  for (auto _ : state) {
    KLicenceFile container("", nullptr, 1);
    for (const auto& name : names) container.SetKey(name.c_str(), "value");
    char* text = nullptr;
    if (container.Serialize(&text) != 0) state.SkipWithError("sealing failed");
    delete[] text;
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_SealManyKeys)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity();

const size_t kMiB = 1 << 20;
const size_t k64KiB = 64 << 10;

void BM_Crc32_1MiB(benchmark::State& state) {
  const std::vector<uint8_t> data = Pattern(kMiB);
  CreateSharedCrcCalculator();
  for (auto _ : state)
    benchmark::DoNotOptimize(Crc32(data.data(), static_cast<int>(data.size()), kCrc32Polynomial, 0));
  DestroySharedCrcCalculator();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMiB);
}
BENCHMARK(BM_Crc32_1MiB);

void BM_Crc32TablePath_1MiB(benchmark::State& state) {
  const std::vector<uint8_t> data = Pattern(kMiB);
  KCRCCalculator calculator(2, kCrc32Polynomial);
  KernelsLimitedTo portable({});
  for (auto _ : state)
    benchmark::DoNotOptimize(
        calculator.Compute(data.data(), static_cast<int>(data.size()), false, 0xFFFFFFFFu));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMiB);
}
BENCHMARK(BM_Crc32TablePath_1MiB);

void BM_ZlibCrc32_1MiB(benchmark::State& state) {
  const std::vector<uint8_t> data = Pattern(kMiB);
  for (auto _ : state)
    benchmark::DoNotOptimize(crc32(0, data.data(), static_cast<uInt>(data.size())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMiB);
}
BENCHMARK(BM_ZlibCrc32_1MiB);

const uint8_t kKey[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                          16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

// Rijndael with a 256-bit key and a 256-bit block, electronic code book: the
// container's mode 2.
void BM_LegacyRijndael256_64KiB(benchmark::State& state) {
  const std::vector<uint8_t> in = Pattern(k64KiB);
  std::vector<uint8_t> out(k64KiB);
  KLegacyAESCodec codec;
  for (auto _ : state) {
    if (codec.Encrypt(in.data(), out.data(), static_cast<int>(k64KiB), 2, kKey, 0) != 0)
      state.SkipWithError("encrypt failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * k64KiB);
}
BENCHMARK(BM_LegacyRijndael256_64KiB);

// AES-256 through OpenSSL's low-level functions, block by block in electronic
// code book as the legacy codec runs.
void BM_OpenSSLAES256_64KiB(benchmark::State& state) {
  const std::vector<uint8_t> in = Pattern(k64KiB);
  std::vector<uint8_t> out(k64KiB);
  AES_KEY key;
  AES_set_encrypt_key(kKey, 256, &key);
  for (auto _ : state) {
    for (size_t i = 0; i < k64KiB; i += AES_BLOCK_SIZE) AES_encrypt(&in[i], &out[i], &key);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * k64KiB);
}
BENCHMARK(BM_OpenSSLAES256_64KiB);

}  // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // Fixed thresholds: glibc no longer adjusts them, so no case changes the
  // heap regime of the cases after it.
  mallopt(M_TRIM_THRESHOLD, kDefaultMallocThreshold);
  mallopt(M_MMAP_THRESHOLD, kDefaultMallocThreshold);
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
