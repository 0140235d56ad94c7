#include "container/crc.h"

namespace {

// Register width in bits for each width code.
int WidthBits(int widthCode) { return widthCode == 0 ? 8 : widthCode == 1 ? 16 : 32; }

bool ValidWidthCode(int widthCode) { return widthCode >= 0 && widthCode <= 2; }

// The process-wide calculator and whether the containers hold it open. While
// the flag is clear a pointer exists only during one Crc32/Crc16 call.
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
    : table_(), tableValid_(false), reflectedPolynomial_(0),
      widthCode_(ValidWidthCode(widthCode) ? widthCode : 2) {
  SetPolynomial(polynomial);
  BuildTable();
}

uint32_t KCRCCalculator::Reflect(uint32_t value) const {
  const int bits = WidthBits(widthCode_);
  uint32_t result = 0;
  for (int i = 0; i < bits; ++i) {
    if (value & (1u << i)) result |= 1u << (bits - 1 - i);
  }
  return result;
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

// By linearity: the register after feeding byte i XOR j equals the XOR of the
// registers for i and j, so each power of two b needs one 1-bit walk (c) and
// fills every entry i + b from entry i. Entry 128 is one shift of 1 (the top
// bit of a reflected byte enters first), 64 two shifts, and so on.
void KCRCCalculator::BuildTable() {
  table_[0] = 0;
  uint32_t c = 1;
  for (int b = 128; b >= 1; b >>= 1) {
    c = (c >> 1) ^ ((c & 1u) ? reflectedPolynomial_ : 0u);
    for (int i = 0; i < 256; i += 2 * b) table_[i + b] = table_[i] ^ c;
  }
  tableValid_ = true;
}

uint32_t KCRCCalculator::Compute(const uint8_t* data, int length, bool standardXor,
                                 uint32_t initial) {
  if (!tableValid_) BuildTable();
  const int bits = WidthBits(widthCode_);
  const uint32_t mask = standardXor ? (bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1u) : 0u;
  uint32_t crc = initial ^ mask;
  if (data != nullptr) {
    for (int i = 0; i < length; ++i) crc = table_[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
  }
  return crc ^ mask;
}

void CreateSharedCrcCalculator() {
  if (g_held) return;
  g_shared = new KCRCCalculator(2, kCrc32Polynomial);
  g_held = true;
}

void DestroySharedCrcCalculator() {
  delete g_shared;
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
