#include "container/adler32.h"

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__SSE2__)

namespace {

// The modulus: the largest prime below 2^16.
constexpr uint32_t kBase = 65521;

// The most bytes whose sums fit 32 bits before a reduction (zlib's NMAX): the
// largest n with 255 * n * (n + 1) / 2 + (n + 1) * (kBase - 1) < 2^32, all
// bytes 255 and both sums at kBase - 1 to start. Rounded down to whole
// 16-byte blocks.
constexpr size_t kMaxRun = 5552 / 16 * 16;
static_assert(255ull * 5552 * 5553 / 2 + 5553ull * (kBase - 1) <= 0xFFFFFFFFull &&
                  255ull * 5553 * 5554 / 2 + 5554ull * (kBase - 1) > 0xFFFFFFFFull,
              "5552 is the longest run without a reduction");

uint32_t HorizontalSum(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
}

// Over n = 16 * k bytes b[0 .. n - 1], Adler-32 adds S = sum b[i] to s1 and
// n * s1 + sum (n - i) * b[i] to s2. Block m (bytes 16m .. 16m + 15) gives
// each of its bytes the weight 16 * (k - 1 - m) + (16 - j), j its place in
// the block: the second part is a fixed weight per place (weighted), the
// first is 16 times the sum of the bytes of every block before block m,
// summed over the blocks (before).
void AddBlocks(const uint8_t* p, size_t blocks, uint32_t* s1, uint32_t* s2) {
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
  // Within kMaxRun the bound above holds every lane, every total and s2 with
  // its whole step below 2^32: s1 and s2 come in reduced, and the step is at
  // most 255 * n * (n + 1) / 2 + n * (kBase - 1).
  const auto n = static_cast<uint32_t>(16 * blocks);
  *s2 = (*s2 + n * *s1 + 16 * HorizontalSum(before) + HorizontalSum(weighted)) % kBase;
  *s1 = (*s1 + HorizontalSum(sum)) % kBase;
}

}  // namespace

uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t length) {
  if (data == nullptr) return 1;
  uint32_t s1 = adler & 0xFFFF, s2 = adler >> 16;
  if (s1 >= kBase || s2 >= kBase) return static_cast<uint32_t>(adler32_z(adler, data, length));
  while (length >= 16) {
    const size_t run = length < kMaxRun ? length / 16 * 16 : kMaxRun;
    AddBlocks(data, run / 16, &s1, &s2);
    data += run;
    length -= run;
  }
  for (size_t i = 0; i < length; ++i) {
    s1 += data[i];
    s2 += s1;
  }
  return (s2 % kBase) << 16 | (s1 % kBase);
}

#else

uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t length) {
  return static_cast<uint32_t>(adler32_z(adler, data, length));
}

#endif
