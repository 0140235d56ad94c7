#include "container/crc.h"

#include <cstddef>
#include <new>

#include "container/fast/kernels.h"

using tallyvar::container::Crc32Lanes;
using tallyvar::container::KCrcSlices;
using tallyvar::container::Kernels;
using tallyvar::container::kCrc32Polynomial;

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

// Below 32 bytes the final reduction of a lane kernel costs about what the
// tables take for the whole input, so those stay with the tables.
const size_t kLanesMinimum = 32;

// Whole 16-byte lanes through the lane kernel when there is one and length
// is at least kLanesMinimum, the rest (under 16 bytes) through the tables.
uint32_t StandardFastPath(uint32_t crc, const uint8_t* data, size_t length) {
  if (length >= kLanesMinimum) {
    if (const Crc32Lanes lanes = Kernels().crc32Lanes) {
      const size_t bulk = length & ~size_t{15};
      crc = lanes(crc, data, bulk / 16);
      data += bulk;
      length -= bulk;
    }
  }
  return StandardTablePath(crc, data, length);
}

// The shared calculator and whether the containers hold it open. While the
// flag is clear a pointer exists only during one Crc32/Crc16 call. It
// lives in static storage: a program that reads one text per container
// creates and destroys it once per text, which must not cost a heap block.
// Never destroyed at exit either, so that a container that outlives this
// file's statics still finds it to destroy.
//
// One per thread: every call changes the calculator's width and polynomial,
// so threads that shared one would compute with each other's tables (and a
// container ending on one thread would destroy it under another's call).
// The containers of one thread share theirs, as before.
alignas(KCRCCalculator) thread_local unsigned char g_storage[sizeof(KCRCCalculator)];
thread_local KCRCCalculator* g_shared = nullptr;
thread_local bool g_held = false;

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

const KCRCCalculator* tallyvar::container::SharedCrcCalculator() {
  return g_held ? g_shared : nullptr;
}

uint32_t Crc32(const uint8_t* data, int length, uint32_t polynomial, uint32_t initial) {
  return ComputeShared(2, polynomial, data, length, true, initial);
}

uint16_t Crc16(const uint8_t* data, int length, uint16_t polynomial, uint16_t initial) {
  return static_cast<uint16_t>(ComputeShared(1, polynomial, data, length, false, initial) & 0xFFFFu);
}
