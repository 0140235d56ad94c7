#include "container/adler32.h"

#include <zlib.h>

#include "container/cpufeatures.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#if defined(__SSE2__)

namespace {

// The modulus: the largest prime below 2^16.
constexpr uint32_t kBase = 65521;

// The most bytes whose sums fit 32 bits before a reduction (zlib's NMAX): the
// largest n with 255 * n * (n + 1) / 2 + (n + 1) * (kBase - 1) < 2^32, all
// bytes 255 and both sums at kBase - 1 to start. Each path rounds it down to
// its whole blocks.
constexpr size_t kMaxReducedRun = 5552;
static_assert(255ull * 5552 * 5553 / 2 + 5553ull * (kBase - 1) <= 0xFFFFFFFFull &&
                  255ull * 5553 * 5554 / 2 + 5554ull * (kBase - 1) > 0xFFFFFFFFull,
              "5552 is the longest run without a reduction");

uint32_t HorizontalSum(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
}

// Over n = w * k bytes b[0 .. n - 1] in k blocks of w, Adler-32 adds S = sum
// b[i] to s1 and n * s1 + sum (n - i) * b[i] to s2. Block m gives each of
// its bytes the weight w * (k - 1 - m) + (w - j), j its place in the block:
// the second part is a fixed weight per place (weighted below), the first is
// w times the sum of the bytes of every block before block m, summed over the
// blocks (before). Within kMaxReducedRun the bound above holds every lane,
// every total and s2 with its whole step below 2^32: s1 and s2 come in
// reduced, and the step is at most 255 * n * (n + 1) / 2 + n * (kBase - 1).
void Reduce(uint32_t n, uint32_t width, uint32_t sum, uint32_t before, uint32_t weighted,
            uint32_t* s1, uint32_t* s2) {
  *s2 = (*s2 + n * *s1 + width * before + weighted) % kBase;
  *s1 = (*s1 + sum) % kBase;
}

// Blocks of 16 bytes, SSE2 (every x86_64 processor).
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

#if defined(__x86_64__) && defined(__GNUC__)
#define TALLYVAR_ADLER32_AVX2 1

__attribute__((target("avx2"))) inline __m128i Halves(__m256i v) {
  return _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

// Blocks of 32 bytes, AVX2: the weights 32 .. 1 multiply the bytes as
// signed bytes, in pairs summed to 16 bits (at most 255 * 63, no
// saturation), then to 32.
__attribute__((target("avx2"))) void AddBlocks32(const uint8_t* p, size_t blocks, uint32_t* s1,
                                                 uint32_t* s2) {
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

#endif

}  // namespace

uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t length) {
  if (data == nullptr) return 1;
  uint32_t s1 = adler & 0xFFFF, s2 = adler >> 16;
  if (s1 >= kBase || s2 >= kBase) return static_cast<uint32_t>(adler32_z(adler, data, length));
#if defined(TALLYVAR_ADLER32_AVX2)
  if (length >= 32 && CpuHas(CpuFeature::kAvx2)) {
    constexpr size_t kMaxRun = kMaxReducedRun / 32 * 32;
    while (length >= 32) {
      const size_t run = length < kMaxRun ? length / 32 * 32 : kMaxRun;
      AddBlocks32(data, run / 32, &s1, &s2);
      data += run;
      length -= run;
    }
  }
#endif
  constexpr size_t kMaxRun = kMaxReducedRun / 16 * 16;
  while (length >= 16) {
    const size_t run = length < kMaxRun ? length / 16 * 16 : kMaxRun;
    AddBlocks16(data, run / 16, &s1, &s2);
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
