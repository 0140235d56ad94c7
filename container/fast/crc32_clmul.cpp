// The CRC-32 of kCrc32Polynomial by carry-less multiplication (PCLMULQDQ,
// which implies the SSE2 the rest uses), 16 bytes a fold. x86, both widths.
#include <immintrin.h>

#include "container/crc.h"
#include "container/fast/kernels.h"

namespace tallyvar::container {

namespace {

// Carry-less multiplication (PCLMULQDQ) of the container's polynomial P,
// 16 bytes at a time.
//
// Polynomial view. The reflected register and reflected data put the
// highest power first: a little-endian load of 16 bytes into a 128-bit lane
// gives lane bit k the coefficient of x^(127 - k) of that block, and the
// register r (bit k: x^(31 - k)) XORed into the first four bytes of the
// remaining data stands for r times x to the number of bits that follow it.
// The CRC register after a message M is M(x) * x^32 mod P, bit-reflected, so
// any 128-bit value congruent to M mod P can stand in for everything read so
// far, and only the last step reduces it to 32 bits.
//
// Multiplying reflected operands. PCLMULQDQ multiplies the bit strings as
// they stand: an n-bit operand (bit k: x^(n-1-k)) times an m-bit one gives
// bit k of the product the coefficient of x^(n+m-2-k), one power short of
// the (n+m)-bit reflected reading. Each multiplier below is therefore a
// 32-bit remainder, bit-reflected and shifted left by one (33 bits, bit k:
// x^(32-k)); a 64-bit half h times such a constant for x^e mod P then reads,
// as a 128-bit lane, h * x^e * x^32.

// x^e mod P, unreflected, by e multiplications by x.
constexpr uint32_t XPowModP(int e) {
  uint32_t r = 1;
  for (int i = 0; i < e; ++i) r = (r << 1) ^ ((r & 0x80000000u) ? kCrc32Polynomial : 0u);
  return r;
}

// The low `bits` bits of value in reversed order.
constexpr uint64_t Reflect64(uint64_t value, int bits) {
  uint64_t reflected = 0;
  for (int k = 0; k < bits; ++k) reflected |= ((value >> k) & 1u) << (bits - 1 - k);
  return reflected;
}

// The multiplier for x^e mod P: bit-reflected and shifted left by one.
constexpr uint64_t Multiplier(int e) { return Reflect64(XPowModP(e), 32) << 1; }

// P with its x^32 term (33 bits, unreflected).
constexpr uint64_t kFullPolynomial = (uint64_t{1} << 32) | kCrc32Polynomial;

// floor(x^64 / P), unreflected (33 bits: degree 64 - 32), by long division:
// window holds the 33 coefficients of the remainder from x^(32 + i) down to
// x^i; the dividend's lower coefficients are all zero.
constexpr uint64_t BarrettQuotient() {
  uint64_t window = uint64_t{1} << 32;  // x^64: i = 32
  uint64_t quotient = 0;
  for (int i = 32; i >= 0; --i) {
    if ((window >> 32) & 1u) {
      quotient |= uint64_t{1} << i;
      window ^= kFullPolynomial;
    }
    window <<= 1;
  }
  return quotient;
}

// Folding a 128-bit lane A = H * x^64 + L (H its first-read half, the low 64
// bits of the register) across s more bits: A * x^s = H * x^(s+64) + L * x^s,
// so H takes the multiplier of x^(s+64-32) and L that of x^(s-32), and the
// two products XORed onto the lane s bits further on replace A. Each pair
// sits in one register, H's multiplier in the low half. Across the 512 bits
// of four lanes:
constexpr uint64_t kFold512H = Multiplier(4 * 128 + 32);  // for H: x^544 mod P
constexpr uint64_t kFold512L = Multiplier(4 * 128 - 32);  // for L: x^480 mod P
// Across one lane of 128 bits:
constexpr uint64_t kFold128H = Multiplier(128 + 32);  // for H: x^160 mod P
constexpr uint64_t kFold128L = Multiplier(128 - 32);  // for L: x^96 mod P
// From 96 bits to 64: the first 32 bits R stand for R * x^64; R (32 bits)
// times this multiplier reads, as 64 bits, R * (x^64 mod P).
constexpr uint64_t kFold96To64 = Multiplier(64);  // x^64 mod P
// Barrett reduction of 64 bits to 32: mu = floor(x^64 / P) and P itself,
// each 33 bits bit-reflected (bit k: x^(32-k)).
constexpr uint64_t kBarrettMu = Reflect64(BarrettQuotient(), 33);
constexpr uint64_t kBarrettPolynomial = Reflect64(kFullPolynomial, 33);

// The constants as the usual published tables of this polynomial give them.
static_assert(kFold512H == 0x154442BD4u && kFold512L == 0x1C6E41596u, "fold by 512");
static_assert(kFold128H == 0x1751997D0u && kFold128L == 0x0CCAA009Eu, "fold by 128");
static_assert(kFold96To64 == 0x163CD6124u, "fold from 96 bits to 64");
static_assert(BarrettQuotient() == 0x104D101DFu && kBarrettMu == 0x1F7011641u, "Barrett mu");
static_assert(kBarrettPolynomial == 0x1DB710641u, "P reflected, 33 bits");

// 32-bit MinGW callers (Windows callbacks, thread entries) may leave the
// stack 4-byte aligned; 128-bit spills need 16.
#if defined(__i386__)
#define TALLYVAR_CRC_ALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define TALLYVAR_CRC_ALIGN_STACK
#endif

// The lane A times x^s plus the next lane: H times the multiplier in the low
// half of k, L times the one in the high half.
inline __m128i Fold(__m128i a, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x00),
                                     _mm_clmulepi64_si128(a, k, 0x11)),
                       next);
}

inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace

TALLYVAR_CRC_ALIGN_STACK uint32_t fast::Crc32LanesClmul(uint32_t crc, const uint8_t* p,
                                                        size_t lanes) {
  const __m128i fold128 = _mm_set_epi64x(static_cast<long long>(kFold128L),
                                         static_cast<long long>(kFold128H));
  // The register goes into the first four bytes (see above).
  __m128i x = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  p += 16;
  --lanes;
  if (lanes >= 3) {
    // Four independent lanes, each folded across the 512 bits of all four,
    // so the multiplications overlap; then lanes 0 to 2 fold into the next,
    // 128 bits at a time.
    const __m128i fold512 = _mm_set_epi64x(static_cast<long long>(kFold512L),
                                           static_cast<long long>(kFold512H));
    __m128i x1 = Load(p);
    __m128i x2 = Load(p + 16);
    __m128i x3 = Load(p + 32);
    p += 48;
    lanes -= 3;
    for (; lanes >= 4; lanes -= 4, p += 64) {
      x = Fold(x, fold512, Load(p));
      x1 = Fold(x1, fold512, Load(p + 16));
      x2 = Fold(x2, fold512, Load(p + 32));
      x3 = Fold(x3, fold512, Load(p + 48));
    }
    x = Fold(x, fold128, x1);
    x = Fold(x, fold128, x2);
    x = Fold(x, fold128, x3);
  }
  for (; lanes > 0; --lanes, p += 16) x = Fold(x, fold128, Load(p));

  // 128 bits to 96: A * x^64 = H * x^128 + L * x^64; H times the multiplier
  // of x^96 (the high half of fold128) reads as H * x^128 in bits 0 to 95,
  // and L moved to bits 0 to 63 as L * x^64. Bits 96 to 127 are then zero, so
  // the 96 bits left read as a value congruent to A * x^32.
  x = _mm_xor_si128(_mm_clmulepi64_si128(x, fold128, 0x10), _mm_srli_si128(x, 8));
  // 96 bits to 64: the first 32 bits R (x^95 down to x^64) become R times
  // x^64 mod P (a 64-bit product) XORed onto the other 64 bits.
  const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
  const __m128i k64 = _mm_set_epi64x(0, static_cast<long long>(kFold96To64));
  x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), k64, 0x00),
                    _mm_srli_si128(x, 4));
  // Barrett: for S of degree below 64, S mod P = S + floor(floor(S / x^32) *
  // mu / x^32) * P, whose terms from x^32 up cancel. floor(S / x^32) is the
  // first 32 bits; each product is 64 bits, its quotient by x^32 again the
  // first 32; the remainder is the last 32 bits, already the reflected
  // register.
  const __m128i barrett = _mm_set_epi64x(static_cast<long long>(kBarrettPolynomial),
                                         static_cast<long long>(kBarrettMu));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x00);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x10);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(_mm_xor_si128(x, t), 4)));
}

}  // namespace tallyvar::container
