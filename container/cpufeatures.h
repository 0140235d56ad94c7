// What the processor offers beyond the build's baseline, for the container's
// fast paths. Each of those also keeps a portable path, the reference it is
// tested against. Internal to the container; not installed.
#ifndef TALLYVAR_CONTAINER_CPUFEATURES_H_
#define TALLYVAR_CONTAINER_CPUFEATURES_H_

enum class CpuFeature {
  kCarrylessMultiply,  // PCLMULQDQ
  kAvx2,
  kAvx512BitCount,  // AVX-512 BW and VL, with BITALG's byte bit count
};

// Whether this processor has the feature and this build can use it (x86
// with GCC or clang; the AVX features on x86_64 only). The processor is
// asked once; the operating system's support for the wider registers is
// part of the answer.
bool CpuHas(CpuFeature feature);

// For tests and benchmarks: while one lives, CpuHas answers false for every
// feature, so that each path chosen at run time steps aside for its
// portable one (what the build's baseline has, such as SSE2 on x86_64,
// stays in use). Not to be nested, nor made on two threads at once.
class PortableCodeOnly {
 public:
  PortableCodeOnly();
  ~PortableCodeOnly();
  PortableCodeOnly(const PortableCodeOnly&) = delete;
  PortableCodeOnly& operator=(const PortableCodeOnly&) = delete;
};

#endif  // TALLYVAR_CONTAINER_CPUFEATURES_H_
