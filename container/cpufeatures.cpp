#include "container/cpufeatures.h"

#include <atomic>

namespace {

// Written by tests only; atomic so that a reader on another thread is no race.
std::atomic<bool> portableOnly{false};

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)

struct Features {
  bool carryless;
  bool avx2;
  bool avx512BitCount;
};

const Features& Detected() {
  static const Features features = [] {
    __builtin_cpu_init();
    Features f{};
    f.carryless = __builtin_cpu_supports("pclmul") != 0;
#if defined(__x86_64__)
    f.avx2 = __builtin_cpu_supports("avx2") != 0;
    f.avx512BitCount = f.avx2 && __builtin_cpu_supports("avx512bw") != 0 &&
                       __builtin_cpu_supports("avx512vl") != 0 &&
                       __builtin_cpu_supports("avx512bitalg") != 0;
#endif
    return f;
  }();
  return features;
}

#endif

}  // namespace

bool CpuHas(CpuFeature feature) {
  if (portableOnly.load(std::memory_order_relaxed)) return false;
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
  switch (feature) {
    case CpuFeature::kCarrylessMultiply: return Detected().carryless;
    case CpuFeature::kAvx2: return Detected().avx2;
    case CpuFeature::kAvx512BitCount: return Detected().avx512BitCount;
  }
#endif
  (void)feature;
  return false;
}

PortableCodeOnly::PortableCodeOnly() { portableOnly.store(true, std::memory_order_relaxed); }
PortableCodeOnly::~PortableCodeOnly() { portableOnly.store(false, std::memory_order_relaxed); }
