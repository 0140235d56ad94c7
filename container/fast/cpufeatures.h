// What the processor offers, for the container's fast paths
// (container/fast/kernels.h), each of which keeps a portable path, the
// reference it is tested against. Internal to the container; not installed.
#ifndef TALLYVAR_CONTAINER_FAST_CPUFEATURES_H_
#define TALLYVAR_CONTAINER_FAST_CPUFEATURES_H_

namespace tallyvar::container {

enum class CpuFeature {
  kSse2,
  kCarrylessMultiply,  // PCLMULQDQ
  kAvx2,
  kAvx512BitCount,  // AVX-512 BW and VL, with BITALG's byte bit count
};

// Whether this processor has the feature and this build can use it (x86
// with GCC or clang; SSE2 and the AVX features on x86_64 only). The
// processor is asked once; the operating system's support for the wider
// registers is part of the answer.
bool CpuHas(CpuFeature feature);

}  // namespace tallyvar::container

#endif  // TALLYVAR_CONTAINER_FAST_CPUFEATURES_H_
