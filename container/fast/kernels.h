// The container's fast paths: vector kernels for instruction sets beyond the
// build's baseline, each in a file of its own in this folder, compiled for
// its instruction set alone. One table holds them, filled once from CpuHas;
// a codec calls a kernel through it where the slot is set and runs its own
// portable code where it is null. The portable code is the reference each
// kernel is tested against, and what other processors run.
//
// A new kernel: its file here, NAME_ISA.cpp (ISA, its instruction set,
// selects the compiler flags in container/CMakeLists.txt), and its row in
// kernels.cpp; a slot below too when it does work no kernel did before.
//
// Internal to the container; not installed.
#ifndef TALLYVAR_CONTAINER_FAST_KERNELS_H_
#define TALLYVAR_CONTAINER_FAST_KERNELS_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "container/fast/cpufeatures.h"

namespace tallyvar::container {

// Adler-32 sums (s1, s2), each below 65521 on entry and on return: the
// whole blocks of the kernel's width from the start of data[0 .. length - 1]
// are added, reducing as often as the sums need. Returns the bytes taken,
// length rounded down to the width.
using Adler32Blocks = size_t (*)(const uint8_t* data, size_t length, uint32_t* s1, uint32_t* s2);

// Decodes whole runs of 32 base-32 characters from the start of text into
// out, 20 bytes a run, while the run lies in sealing::kBase32Alphabet and
// its stores (26 bytes, the last 6 overwritten by what follows) fit in room
// bytes. Returns the characters decoded, a multiple of 32; the run that
// stopped it is left to the caller, which finds its character outside the
// alphabet again.
using Base32DecodeRuns = size_t (*)(const char* text, size_t length, uint8_t* out, size_t room);

// The CRC-32 register of kCrc32Polynomial (reflected, no XOR on entry or
// exit) after `lanes` (at least one) 16-byte lanes from p, any alignment,
// starting from register crc.
using Crc32Lanes = uint32_t (*)(uint32_t crc, const uint8_t* p, size_t lanes);

// The unscrambler's two steps in vector registers (unscrambler.cpp has the
// method). unchain: x[i] for the whole 32-byte blocks from the start of
// buffer[0 .. length - 1], key before the first; returns the bytes done and
// sets *last to the chained value of the last of them (the key when none),
// for the portable code to go on from. restoreTwoStretches: restores
// [0, stretch) and [end - stretch, end) from x (read from the copy x,
// written to buffer), stretch a multiple of 16 with 2 * stretch > end; the
// second stretch starts from bit count `count` (the plain byte at end's), the
// first from `guessed`; where they overlap the second's bytes stay. Returns
// the first stretch's bit count at position check (a multiple of 16 in
// [0, stretch]), where the caller compares it with the real one.
struct UnscrambleKernels {
  int (*unchain)(uint8_t* buffer, int length, uint8_t key, uint8_t* last);
  int (*restoreTwoStretches)(const uint8_t* x, uint8_t* buffer, int end, int stretch, int count,
                             int guessed, int check);
};

// The table. A null slot: the codec's portable code.
struct FastKernels {
  Adler32Blocks adler32By16;
  Adler32Blocks adler32By32;
  Base32DecodeRuns base32DecodeRuns;
  Crc32Lanes crc32Lanes;
  const UnscrambleKernels* unscramble;
};

// The kernels this processor runs, from a table filled on first use.
const FastKernels& Kernels();

// For tests and benchmarks, the one switch: while one lives, Kernels() is
// the table filled as if the processor had no features but the listed ones
// (of those it has). KernelsLimitedTo portable({}) puts every codec on its
// portable code; KernelsLimitedTo avx2({CpuFeature::kSse2,
// CpuFeature::kAvx2}) leaves the AVX-512 forms out. Not to be nested, nor
// made on two threads at once.
class KernelsLimitedTo {
 public:
  explicit KernelsLimitedTo(std::initializer_list<CpuFeature> features);
  ~KernelsLimitedTo();
  KernelsLimitedTo(const KernelsLimitedTo&) = delete;
  KernelsLimitedTo& operator=(const KernelsLimitedTo&) = delete;

 private:
  FastKernels limited_;
};

// The kernels, each defined in the file of its name.
namespace fast {
size_t Adler32BlocksSse2(const uint8_t* data, size_t length, uint32_t* s1, uint32_t* s2);
size_t Adler32BlocksAvx2(const uint8_t* data, size_t length, uint32_t* s1, uint32_t* s2);
size_t Base32DecodeRunsAvx2(const char* text, size_t length, uint8_t* out, size_t room);
uint32_t Crc32LanesClmul(uint32_t crc, const uint8_t* p, size_t lanes);
extern const UnscrambleKernels kUnscrambleAvx2;
extern const UnscrambleKernels kUnscrambleAvx512;
}  // namespace fast

}  // namespace tallyvar::container

#endif  // TALLYVAR_CONTAINER_FAST_KERNELS_H_
