// Base-32 decoding, 32 characters a step, AVX2: each character is looked up
// by its low nibble in one of three 16-byte tables, then the groups of 5
// bits are joined to 10, 20 and 40 by multiply-adds.
#include <immintrin.h>

#include "container/fast/kernels.h"
#include "container/sealingconfig.h"

namespace tallyvar::container {

namespace {

// The vector decoder looks characters up by their low nibble in one table
// per high nibble: 3 holds the digits, 4 and 5 the upper-case letters, so
// every alphabet character has its group value there; any other entry and
// any character with another high nibble is outside.
constexpr uint8_t kNibbleOutside = 0x80;
constexpr int kFirstHighNibble = 3;

struct NibbleTables {
  alignas(16) uint8_t byHigh[3][16];  // high nibble 3, 4, 5
};

constexpr NibbleTables BuildNibbleTables() {
  NibbleTables t{};
  for (auto& row : t.byHigh) {
    for (uint8_t& entry : row) entry = kNibbleOutside;
  }
  for (uint8_t v = 0; v < 32; ++v) {
    const auto c = static_cast<uint8_t>(sealing::kBase32Alphabet[v]);
    t.byHigh[(c >> 4) - kFirstHighNibble][c & 15] = v;
  }
  return t;
}

constexpr bool AlphabetIsDigitsAndCapitals() {
  for (int v = 0; v < 32; ++v) {
    const auto c = static_cast<uint8_t>(sealing::kBase32Alphabet[v]);
    if (c < 0x30 || c > 0x5F) return false;
  }
  return true;
}
static_assert(AlphabetIsDigitsAndCapitals(),
              "the vector decoder's tables hold characters 0x30 to 0x5F only");

constexpr NibbleTables kNibbleTables = BuildNibbleTables();

}  // namespace

size_t fast::Base32DecodeRunsAvx2(const char* text, size_t length, uint8_t* out, size_t room) {
  const auto* const rows = reinterpret_cast<const __m128i*>(kNibbleTables.byHigh);
  const __m256i digits = _mm256_broadcastsi128_si256(_mm_load_si128(rows));
  const __m256i capitals = _mm256_broadcastsi128_si256(_mm_load_si128(rows + 1));
  const __m256i highCapitals = _mm256_broadcastsi128_si256(_mm_load_si128(rows + 2));
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  // Per 128-bit half: the two 40-bit groups, most significant byte first.
  const __m256i bigEndian =
      _mm256_setr_epi8(4, 3, 2, 1, 0, 12, 11, 10, 9, 8, -1, -1, -1, -1, -1, -1, 4, 3, 2, 1, 0, 12,
                       11, 10, 9, 8, -1, -1, -1, -1, -1, -1);
  size_t i = 0;
  for (; i + 32 <= length && i / 32 * 20 + 26 <= room; i += 32, out += 20) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
    const __m256i low = _mm256_and_si256(c, nibble);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(c, 4), nibble);
    const __m256i in4 = _mm256_cmpeq_epi8(high, _mm256_set1_epi8(4));
    const __m256i in5 = _mm256_cmpeq_epi8(high, _mm256_set1_epi8(5));
    const __m256i inTables =
        _mm256_or_si256(_mm256_or_si256(in4, in5), _mm256_cmpeq_epi8(high, _mm256_set1_epi8(3)));
    __m256i v = _mm256_blendv_epi8(_mm256_shuffle_epi8(digits, low),
                                   _mm256_shuffle_epi8(capitals, low), in4);
    v = _mm256_blendv_epi8(v, _mm256_shuffle_epi8(highCapitals, low), in5);
    // Outside: kNibbleOutside from a table, or all bits from no table.
    v = _mm256_or_si256(v, _mm256_andnot_si256(inTables, _mm256_set1_epi8(-1)));
    if (_mm256_movemask_epi8(v) != 0) break;
    // Groups of 5 bits to 10 (pairs of characters), to 20 (fours), to 40
    // (eights): the earlier part is the more significant each time.
    const __m256i tens = _mm256_maddubs_epi16(v, _mm256_set1_epi16(0x0120));  // 32a + b
    const __m256i twenties = _mm256_madd_epi16(tens, _mm256_set1_epi32(0x00010400));  // 1024a + b
    const __m256i forties =
        _mm256_add_epi64(_mm256_mul_epu32(twenties, _mm256_set1_epi64x(int64_t{1} << 20)),
                         _mm256_srli_epi64(twenties, 32));
    const __m256i bytes = _mm256_shuffle_epi8(forties, bigEndian);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 10), _mm256_extracti128_si256(bytes, 1));
  }
  return i;
}

}  // namespace tallyvar::container
