#include "container/fast/kernels.h"

#include <atomic>

namespace tallyvar::container {

namespace {

// A row: the feature a kernel needs and how it takes its slot.
struct Row {
  CpuFeature needs;
  void (*put)(FastKernels* table);
};

// One row per kernel, put in this order: a later row for the same slot wins,
// so that a slot's faster forms come last. The kernel files are built for
// these processors only (container/CMakeLists.txt).
constexpr Row kRows[] = {
#if defined(__x86_64__) || defined(__i386__)
    {CpuFeature::kCarrylessMultiply, [](FastKernels* t) { t->crc32Lanes = fast::Crc32LanesClmul; }},
#endif
#if defined(__x86_64__)
    {CpuFeature::kSse2, [](FastKernels* t) { t->adler32By16 = fast::Adler32BlocksSse2; }},
    {CpuFeature::kAvx2, [](FastKernels* t) { t->adler32By32 = fast::Adler32BlocksAvx2; }},
    {CpuFeature::kAvx2, [](FastKernels* t) { t->base32DecodeRuns = fast::Base32DecodeRunsAvx2; }},
    {CpuFeature::kAvx2, [](FastKernels* t) { t->unscramble = &fast::kUnscrambleAvx2; }},
    {CpuFeature::kAvx512BitCount, [](FastKernels* t) { t->unscramble = &fast::kUnscrambleAvx512; }},
#endif
};

template <typename Has>
FastKernels Filled(Has has) {
  FastKernels table{};
  for (const Row& row : kRows) {
    if (has(row.needs)) row.put(&table);
  }
  return table;
}

// Set while a KernelsLimitedTo lives; atomic so that a reader on another
// thread is no race.
std::atomic<const FastKernels*> g_limited{nullptr};

}  // namespace

const FastKernels& Kernels() {
  if (const FastKernels* limited = g_limited.load(std::memory_order_relaxed)) return *limited;
  static const FastKernels detected = Filled(CpuHas);
  return detected;
}

KernelsLimitedTo::KernelsLimitedTo(std::initializer_list<CpuFeature> features)
    : limited_(Filled([features](CpuFeature feature) {
        for (CpuFeature allowed : features) {
          if (allowed == feature) return CpuHas(feature);
        }
        return false;
      })) {
  g_limited.store(&limited_, std::memory_order_relaxed);
}

KernelsLimitedTo::~KernelsLimitedTo() { g_limited.store(nullptr, std::memory_order_relaxed); }

}  // namespace tallyvar::container
