// What the Adler-32 kernels share: the modulus, the longest run without a
// reduction and the reduction itself. For the kernel files of this folder
// only, each compiled for its own instruction set: everything here has
// internal linkage, so that no kernel's copy of a function, compiled with
// wider instructions, can stand in for another's at link time.
#ifndef TALLYVAR_CONTAINER_FAST_ADLER32BLOCKS_H_
#define TALLYVAR_CONTAINER_FAST_ADLER32BLOCKS_H_

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "container/adler32.h"

namespace tallyvar::container {

namespace {

constexpr uint32_t kBase = kAdler32Modulus;

// The most bytes whose sums fit 32 bits before a reduction (zlib's NMAX): the
// largest n with 255 * n * (n + 1) / 2 + (n + 1) * (kBase - 1) < 2^32, all
// bytes 255 and both sums at kBase - 1 to start. Each kernel rounds it down
// to its whole blocks.
constexpr size_t kMaxReducedRun = 5552;
static_assert(255ull * 5552 * 5553 / 2 + 5553ull * (kBase - 1) <= 0xFFFFFFFFull &&
                  255ull * 5553 * 5554 / 2 + 5554ull * (kBase - 1) > 0xFFFFFFFFull,
              "5552 is the longest run without a reduction");

inline uint32_t HorizontalSum(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
}

// Over n = w * k bytes b[0 .. n - 1] in k blocks of w, Adler-32 adds S = sum
// b[i] to s1 and n * s1 + sum (n - i) * b[i] to s2. Block m gives each of
// its bytes the weight w * (k - 1 - m) + (w - j), j its place in the block:
// the second part is a fixed weight per place (weighted), the first is w
// times the sum of the bytes of every block before block m, summed over the
// blocks (before). Within kMaxReducedRun the bound above holds every lane,
// every total and s2 with its whole step below 2^32: s1 and s2 come in
// reduced, and the step is at most 255 * n * (n + 1) / 2 + n * (kBase - 1).
inline void Reduce(uint32_t n, uint32_t width, uint32_t sum, uint32_t before, uint32_t weighted,
                   uint32_t* s1, uint32_t* s2) {
  *s2 = (*s2 + n * *s1 + width * before + weighted) % kBase;
  *s1 = (*s1 + sum) % kBase;
}

// Runs of whole blocks of `width` bytes, each at most kMaxReducedRun long,
// through addBlocks(p, blocks, s1, s2); returns the bytes taken.
template <size_t width, typename AddBlocks>
size_t InReducedRuns(const uint8_t* data, size_t length, uint32_t* s1, uint32_t* s2,
                     AddBlocks addBlocks) {
  constexpr size_t kMaxRun = kMaxReducedRun / width * width;
  size_t taken = 0;
  while (length - taken >= width) {
    const size_t left = length - taken;
    const size_t run = left < kMaxRun ? left / width * width : kMaxRun;
    addBlocks(data + taken, run / width, s1, s2);
    taken += run;
  }
  return taken;
}

}  // namespace

}  // namespace tallyvar::container

#endif  // TALLYVAR_CONTAINER_FAST_ADLER32BLOCKS_H_
