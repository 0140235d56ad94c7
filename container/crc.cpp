#include "container/crc.h"

#include <cstddef>
#include <new>

#include "container/cpufeatures.h"

// The carry-less multiply path exists where GCC or Clang target x86 (both
// widths, MinGW included): there the functions that use it are compiled for
// PCLMULQDQ on their own and chosen at run time, so the rest of the build
// stays at the baseline instruction set. Elsewhere only the tables exist.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define TALLYVAR_CRC_CARRYLESS 1
#include <immintrin.h>
#endif

namespace {

// Register width in bits for each width code.
int WidthBits(int widthCode) { return widthCode == 0 ? 8 : widthCode == 1 ? 16 : 32; }

bool ValidWidthCode(int widthCode) { return widthCode >= 0 && widthCode <= 2; }

// The low `bits` bits of value in reversed order: reverse all 32 bits by
// swapping halves, then bytes, nibbles, pairs and single bits, and shift the
// wanted ones down.
constexpr uint32_t ReflectBits(uint32_t value, int bits) {
  value = (value >> 16) | (value << 16);
  value = ((value >> 8) & 0x00FF00FFu) | ((value & 0x00FF00FFu) << 8);
  value = ((value >> 4) & 0x0F0F0F0Fu) | ((value & 0x0F0F0F0Fu) << 4);
  value = ((value >> 2) & 0x33333333u) | ((value & 0x33333333u) << 2);
  value = ((value >> 1) & 0x55555555u) | ((value & 0x55555555u) << 1);
  return value >> (32 - bits);
}

// By linearity: the register after feeding byte i XOR j equals the XOR of the
// registers for i and j, so each power of two b needs one 1-bit walk (c) and
// fills every entry i + b from entry i. Entry 128 is one shift of 1 (the top
// bit of a reflected byte enters first), 64 two shifts, and so on.
void FillTable(uint32_t reflectedPolynomial, uint32_t table[256]) {
  table[0] = 0;
  uint32_t c = 1;
  for (int b = 128; b >= 1; b >>= 1) {
    c = (c >> 1) ^ ((c & 1u) ? reflectedPolynomial : 0u);
    for (int i = 0; i < 256; i += 2 * b) table[i + b] = table[i] ^ c;
  }
}

// Slice k is slice k - 1 advanced by one more zero byte: one table step
// with a zero input byte.
void FillSlices(const uint32_t table[256], KCrcSlices* slices) {
  const uint32_t* previous = table;
  for (uint32_t(&slice)[256] : slices->slice) {
    for (int n = 0; n < 256; ++n) slice[n] = (previous[n] >> 8) ^ table[previous[n] & 0xFFu];
    previous = slice;
  }
}

constexpr uint32_t kCrc32Reflected = ReflectBits(kCrc32Polynomial, 32);  // 0xEDB88320

// The table and slices of the container's polynomial, built once on first
// use and never changed afterwards, so that the calculator created for every
// container copies them instead of rebuilding 8 KB of tables each time.
struct StandardTables {
  uint32_t table[256];
  KCrcSlices slices;
};

const StandardTables& Standard() {
  static const StandardTables tables = [] {
    StandardTables built;
    FillTable(kCrc32Reflected, built.table);
    FillSlices(built.table, &built.slices);
    return built;
  }();
  return tables;
}

uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Eight bytes per step while eight remain; p is left at the first byte not
// taken. The register is XORed into the first four; byte j of the eight is
// followed by 7 - j more, so its contribution is the table entry advanced by
// 7 - j zero bytes: slice 6 - j, or the table itself for j = 7. By linearity
// the eight contributions XOR together. Loads are bytewise, so any alignment
// is fine.
uint32_t EightBytesPerStep(const uint32_t table[256], const KCrcSlices& slices, uint32_t crc,
                           const uint8_t*& p, const uint8_t* end) {
  const uint32_t(*s)[256] = slices.slice;
  for (; end - p >= 8; p += 8) {
    const uint32_t low = crc ^ LoadLe32(p);
    const uint32_t high = LoadLe32(p + 4);
    crc = s[6][low & 0xFFu] ^ s[5][(low >> 8) & 0xFFu] ^ s[4][(low >> 16) & 0xFFu] ^
          s[3][low >> 24] ^ s[2][high & 0xFFu] ^ s[1][(high >> 8) & 0xFFu] ^
          s[0][(high >> 16) & 0xFFu] ^ table[high >> 24];
  }
  return crc;
}

uint32_t OneBytePerStep(const uint32_t table[256], uint32_t crc, const uint8_t* p,
                        const uint8_t* end) {
  for (; p < end; ++p) crc = table[(crc ^ *p) & 0xFFu] ^ (crc >> 8);
  return crc;
}

// The table path of the container's polynomial from register crc to the
// register after data[0 .. length - 1].
uint32_t StandardTablePath(uint32_t crc, const uint8_t* data, size_t length) {
  const StandardTables& standard = Standard();
  const uint8_t* p = data;
  const uint8_t* const end = data + length;
  crc = EightBytesPerStep(standard.table, standard.slices, crc, p, end);
  return OneBytePerStep(standard.table, crc, p, end);
}

#ifdef TALLYVAR_CRC_CARRYLESS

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

// The multiplier for x^e mod P: bit-reflected and shifted left by one.
constexpr uint64_t Multiplier(int e) { return uint64_t{ReflectBits(XPowModP(e), 32)} << 1; }

// The low `bits` bits of value in reversed order, for the 33-bit Barrett
// constants.
constexpr uint64_t Reflect64(uint64_t value, int bits) {
  uint64_t reflected = 0;
  for (int k = 0; k < bits; ++k) reflected |= ((value >> k) & 1u) << (bits - 1 - k);
  return reflected;
}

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

// Whether this CPU multiplies without carries. PCLMULQDQ implies SSE2, all
// else the path uses.
bool CarrylessSupported() { return CpuHas(CpuFeature::kCarrylessMultiply); }

#define TALLYVAR_CRC_CARRYLESS_TARGET __attribute__((target("pclmul")))

// 32-bit MinGW callers (Windows callbacks, thread entries) may leave the
// stack 4-byte aligned; 128-bit spills need 16.
#if defined(__i386__)
#define TALLYVAR_CRC_ALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define TALLYVAR_CRC_ALIGN_STACK
#endif

// The lane A times x^s plus the next lane: H times the multiplier in the low
// half of k, L times the one in the high half.
TALLYVAR_CRC_CARRYLESS_TARGET inline __m128i Fold(__m128i a, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x00),
                                     _mm_clmulepi64_si128(a, k, 0x11)),
                       next);
}

TALLYVAR_CRC_CARRYLESS_TARGET inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The register after `lanes` (at least one) 16-byte lanes from p, any
// alignment, starting from register crc.
TALLYVAR_CRC_CARRYLESS_TARGET TALLYVAR_CRC_ALIGN_STACK uint32_t
CarrylessLanes(uint32_t crc, const uint8_t* p, size_t lanes) {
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

// Below 32 bytes the final reduction costs about what the tables take for
// the whole input, so those stay with the tables.
const size_t kCarrylessMinimum = 32;

#endif  // TALLYVAR_CRC_CARRYLESS

// Whole 16-byte lanes through the carry-less path when there is one and
// length is at least kCarrylessMinimum, the rest (under 16 bytes) through the
// tables.
uint32_t StandardFastPath(uint32_t crc, const uint8_t* data, size_t length) {
#ifdef TALLYVAR_CRC_CARRYLESS
  if (length >= kCarrylessMinimum && CarrylessSupported()) {
    const size_t bulk = length & ~size_t{15};
    crc = CarrylessLanes(crc, data, bulk / 16);
    data += bulk;
    length -= bulk;
  }
#endif
  return StandardTablePath(crc, data, length);
}

// The process-wide calculator and whether the containers hold it open. While
// the flag is clear a pointer exists only during one Crc32/Crc16 call. It
// lives in static storage: a program that reads one text per container
// creates and destroys it once per text, which must not cost a heap block.
// Never destroyed at exit either, so that a container that outlives this
// file's statics still finds it to destroy.
alignas(KCRCCalculator) unsigned char g_storage[sizeof(KCRCCalculator)];
KCRCCalculator* g_shared = nullptr;
bool g_held = false;

// Runs one computation on the shared calculator, or on a temporary one when
// none is held; the temporary is gone before this returns.
uint32_t ComputeShared(int widthCode, uint32_t polynomial, const uint8_t* data, int length,
                       bool standardXor, uint32_t initial) {
  if (g_shared != nullptr) {
    // Width first: SetPolynomial reflects at the current width.
    g_shared->SetWidth(widthCode);
    g_shared->SetPolynomial(polynomial);
    return g_shared->Compute(data, length, standardXor, initial);
  }
  KCRCCalculator temporary(widthCode, polynomial);
  return temporary.Compute(data, length, standardXor, initial);
}

}  // namespace

KCRCCalculator::KCRCCalculator(int widthCode, uint32_t polynomial)
    : table_(ownTable_), tableValid_(false), reflectedPolynomial_(0),
      widthCode_(ValidWidthCode(widthCode) ? widthCode : 2), slices_(nullptr) {
  SetPolynomial(polynomial);
  BuildTable();
}

KCRCCalculator::~KCRCCalculator() = default;

uint32_t KCRCCalculator::Reflect(uint32_t value) const {
  return ReflectBits(value, WidthBits(widthCode_));
}

void KCRCCalculator::SetPolynomial(uint32_t polynomial) {
  const uint32_t reflected = Reflect(polynomial);
  if (reflected != reflectedPolynomial_) {
    reflectedPolynomial_ = reflected;
    tableValid_ = false;
  }
}

void KCRCCalculator::SetWidth(int widthCode) {
  if (!ValidWidthCode(widthCode) || widthCode == widthCode_) return;
  widthCode_ = widthCode;
  tableValid_ = false;
  BuildTable();
}

void KCRCCalculator::BuildTable() {
  slices_ = nullptr;
  if (widthCode_ == 2 && reflectedPolynomial_ == kCrc32Reflected) {
    table_ = Standard().table;
    slices_ = &Standard().slices;
  } else {
    FillTable(reflectedPolynomial_, ownTable_);
    table_ = ownTable_;
    if (widthCode_ == 2) {
      if (ownSlices_ == nullptr) ownSlices_.reset(new KCrcSlices);
      FillSlices(ownTable_, ownSlices_.get());
      slices_ = ownSlices_.get();
    }
  }
  tableValid_ = true;
}

uint32_t KCRCCalculator::Compute(const uint8_t* data, int length, bool standardXor,
                                 uint32_t initial) {
  if (!tableValid_) BuildTable();
  const int bits = WidthBits(widthCode_);
  const uint32_t mask = standardXor ? (bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1u) : 0u;
  uint32_t crc = initial ^ mask;
  if (data == nullptr || length <= 0) return crc ^ mask;
  // Slices that are not the calculator's own are the shared ones of the
  // container's polynomial, which has a faster path on CPUs that multiply
  // without carries.
  if (slices_ != nullptr && slices_ != ownSlices_.get()) {
    return StandardFastPath(crc, data, static_cast<size_t>(length)) ^ mask;
  }
  const uint8_t* p = data;
  const uint8_t* const end = data + length;
  if (slices_ != nullptr) crc = EightBytesPerStep(table_, *slices_, crc, p, end);
  return OneBytePerStep(table_, crc, p, end) ^ mask;
}

void CreateSharedCrcCalculator() {
  if (g_held) return;
  g_shared = new (g_storage) KCRCCalculator(2, kCrc32Polynomial);
  g_held = true;
}

void DestroySharedCrcCalculator() {
  if (g_shared != nullptr) g_shared->~KCRCCalculator();
  g_shared = nullptr;
  g_held = false;
}

const KCRCCalculator* SharedCrcCalculator() { return g_held ? g_shared : nullptr; }

uint32_t Crc32(const uint8_t* data, int length, uint32_t polynomial, uint32_t initial) {
  return ComputeShared(2, polynomial, data, length, true, initial);
}

uint16_t Crc16(const uint8_t* data, int length, uint16_t polynomial, uint16_t initial) {
  return static_cast<uint16_t>(ComputeShared(1, polynomial, data, length, false, initial) & 0xFFFFu);
}

bool Crc32CarrylessAvailable() {
#ifdef TALLYVAR_CRC_CARRYLESS
  return CarrylessSupported();
#else
  return false;
#endif
}

uint32_t Crc32TablePath(uint32_t crc, const uint8_t* data, int length) {
  if (data == nullptr || length <= 0) return crc;
  return StandardTablePath(crc, data, static_cast<size_t>(length));
}

uint32_t Crc32FastPath(uint32_t crc, const uint8_t* data, int length) {
  if (data == nullptr || length <= 0) return crc;
  return StandardFastPath(crc, data, static_cast<size_t>(length));
}
