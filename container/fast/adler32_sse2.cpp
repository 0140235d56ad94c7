// Adler-32 in blocks of 16 bytes, SSE2 (every x86_64 processor).
#include "container/fast/adler32blocks.h"
#include "container/fast/kernels.h"

namespace tallyvar::container {

namespace {

void AddBlocks16(const uint8_t* p, size_t blocks, uint32_t* s1, uint32_t* s2) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i weightsLow = _mm_set_epi16(9, 10, 11, 12, 13, 14, 15, 16);
  const __m128i weightsHigh = _mm_set_epi16(1, 2, 3, 4, 5, 6, 7, 8);
  __m128i sum = zero, before = zero, weighted = zero;
  for (size_t m = 0; m < blocks; ++m, p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    before = _mm_add_epi32(before, sum);
    // Two sums of 8 bytes, each in the low 16 bits of a 64-bit lane.
    sum = _mm_add_epi32(sum, _mm_sad_epu8(bytes, zero));
    weighted = _mm_add_epi32(
        weighted, _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), weightsLow),
                                _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), weightsHigh)));
  }
  Reduce(static_cast<uint32_t>(16 * blocks), 16, HorizontalSum(sum), HorizontalSum(before),
         HorizontalSum(weighted), s1, s2);
}

}  // namespace

size_t fast::Adler32BlocksSse2(const uint8_t* data, size_t length, uint32_t* s1, uint32_t* s2) {
  return InReducedRuns<16>(data, length, s1, s2, AddBlocks16);
}

}  // namespace tallyvar::container
