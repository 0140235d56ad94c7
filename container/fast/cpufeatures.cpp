#include "container/fast/cpufeatures.h"

namespace tallyvar::container {

namespace {

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)

struct Features {
  bool sse2;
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
    f.sse2 = __builtin_cpu_supports("sse2") != 0;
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
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
  switch (feature) {
    case CpuFeature::kSse2: return Detected().sse2;
    case CpuFeature::kCarrylessMultiply: return Detected().carryless;
    case CpuFeature::kAvx2: return Detected().avx2;
    case CpuFeature::kAvx512BitCount: return Detected().avx512BitCount;
  }
#endif
  (void)feature;
  return false;
}

}  // namespace tallyvar::container
