// Adler-32 in blocks of 32 bytes, AVX2: the weights 32 .. 1 multiply the
// bytes as signed bytes, in pairs summed to 16 bits (at most 255 * 63, no
// saturation), then to 32.
#include "container/fast/adler32blocks.h"
#include "container/fast/kernels.h"

namespace tallyvar::container {

namespace {

__m128i Halves(__m256i v) {
  return _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

void AddBlocks32(const uint8_t* p, size_t blocks, uint32_t* s1, uint32_t* s2) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i weights =
      _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                       13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  const __m256i ones = _mm256_set1_epi16(1);
  __m256i sum = zero, before = zero, weighted = zero;
  for (size_t m = 0; m < blocks; ++m, p += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    before = _mm256_add_epi32(before, sum);
    sum = _mm256_add_epi32(sum, _mm256_sad_epu8(bytes, zero));
    weighted = _mm256_add_epi32(
        weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(bytes, weights), ones));
  }
  Reduce(static_cast<uint32_t>(32 * blocks), 32, HorizontalSum(Halves(sum)),
         HorizontalSum(Halves(before)), HorizontalSum(Halves(weighted)), s1, s2);
}

}  // namespace

size_t fast::Adler32BlocksAvx2(const uint8_t* data, size_t length, uint32_t* s1, uint32_t* s2) {
  return InReducedRuns<32>(data, length, s1, s2, AddBlocks32);
}

}  // namespace tallyvar::container
