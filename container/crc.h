// CRC engine: table-driven, bit-reflected CRCs of width 8, 16 or 32 bits with
// a settable generator polynomial, and the process-wide shared calculator
// behind the two entry points Crc32 and Crc16.
//
// Crc32(data, n, kCrc32Polynomial, 0) is the catalogue CRC-32/ISO-HDLC (the
// CRC of zlib and Ethernet): reflected in and out, register preset and final
// XOR 0xFFFFFFFF; check value 0xCBF43926 over "123456789".
// Crc16 is a 16-bit reflected CRC with no preset and no final XOR: the
// container derives a one-byte key from a key text with it.
//
// Not thread-safe: the shared calculator is process-wide and unguarded; use it
// from one thread only.
#ifndef TALLYVAR_CONTAINER_CRC_H_
#define TALLYVAR_CONTAINER_CRC_H_

#include <cstdint>
#include <memory>

namespace tallyvar::container {

// Generator polynomial of CRC-32/ISO-HDLC in normal (unreflected) form:
// x^32 + x^26 + x^23 + x^22 + x^16 + x^12 + x^11 + x^10 + x^8 + x^7 + x^5 +
// x^4 + x^2 + x + 1 without its x^32 term.
constexpr uint32_t kCrc32Polynomial = 0x04C11DB7u;

// The CRC-32 (standard XOR included) of count zero bytes, bit by bit: for
// constants at compile time.
constexpr uint32_t Crc32OfZeroBytes(int count) {
  uint32_t reflected = 0;  // kCrc32Polynomial with its 32 bits in reverse order
  for (int k = 0; k < 32; ++k) reflected |= ((kCrc32Polynomial >> k) & 1u) << (31 - k);
  uint32_t crc = 0xFFFFFFFFu;
  for (int bit = 0; bit < 8 * count; ++bit) crc = (crc >> 1) ^ ((crc & 1u) ? reflected : 0u);
  return ~crc;
}

// The CRC-32 of any block followed by its own CRC-32, least significant byte
// first, is one constant: the appended bytes cancel the register. It is that
// of the empty block (CRC 0) followed by four zero bytes, 0x2144DF1C. A
// block of n bytes whose CRC-32 is the residue therefore ends in the CRC of
// its first n - 4 bytes, and only then, so one pass checks both.
constexpr uint32_t kCrc32Residue = Crc32OfZeroBytes(4);

// Seven further tables of the 32-bit width that let Compute take eight bytes
// per step: slice[k][n] is the register after feeding byte n and then k + 1
// zero bytes into a zero register.
struct KCrcSlices {
  uint32_t slice[7][256];
};

}  // namespace tallyvar::container

class KCRCCalculator {
 public:
  // widthCode: 0 = 8-bit, 1 = 16-bit, 2 = 32-bit CRC; any other code is taken
  // as 2. The table is built at once.
  KCRCCalculator(int widthCode, uint32_t polynomial);
  ~KCRCCalculator();
  KCRCCalculator(const KCRCCalculator&) = delete;
  KCRCCalculator& operator=(const KCRCCalculator&) = delete;

  // The low W bits of value in reversed order (bit 0 becomes bit W - 1);
  // higher bits are dropped.
  uint32_t Reflect(uint32_t value) const;
  // Stores Reflect(polynomial) at the current width; the table is marked
  // stale when that changes it.
  void SetPolynomial(uint32_t polynomial);
  // Switches width (0, 1 or 2; other codes are ignored) and rebuilds the
  // table when the width changes.
  void SetWidth(int widthCode);
  // Fills the table for the current width and polynomial; at width 32 also
  // the seven slice tables (shared, prebuilt ones for kCrc32Polynomial).
  void BuildTable();
  // CRC of data[0 .. length - 1]. standardXor applies the all-ones mask of
  // the width on entry and exit, so a previous result passed as initial
  // continues the CRC over more data. length <= 0 or null data: no bytes.
  // At width 32 it takes eight bytes per step (any alignment), or for
  // kCrc32Polynomial 16 bytes per fold (two carry-less multiplications) where the CPU
  // has one (container/fast/), with results identical to the byte-at-a-time
  // definition.
  uint32_t Compute(const uint8_t* data, int length, bool standardXor, uint32_t initial);

  int WidthCode() const { return widthCode_; }
  uint32_t ReflectedPolynomial() const { return reflectedPolynomial_; }

 private:
  // The table in use: the process-wide one of kCrc32Polynomial at width 32
  // (nothing to build or copy, which keeps a container's set-up cheap), or
  // ownTable_.
  const uint32_t* table_;
  uint32_t ownTable_[256];
  bool tableValid_;
  uint32_t reflectedPolynomial_;
  int widthCode_;
  // The slice tables that go with table_ at width 32 (null at the other
  // widths), rebuilt with it: the process-wide ones of kCrc32Polynomial, or
  // ownSlices_ for any other polynomial.
  const tallyvar::container::KCrcSlices* slices_;
  std::unique_ptr<tallyvar::container::KCrcSlices> ownSlices_;
};

// Creates the shared 32-bit calculator and marks it held, unless it already
// is; it then lives until DestroySharedCrcCalculator. The container calls this
// when its first instance is constructed. The shared calculator, its held
// flag and the container's count are the calling thread's own: containers
// read and seal on many threads at once without sharing one.
void CreateSharedCrcCalculator();
// Destroys the calling thread's shared calculator if there is one and clears
// its held flag.
void DestroySharedCrcCalculator();
namespace tallyvar::container {
// The calling thread's held shared calculator, or null while none is held
// (for tests).
const KCRCCalculator* SharedCrcCalculator();
}  // namespace tallyvar::container

// 32-bit CRC with the standard XOR. Uses the held shared calculator, or a
// temporary one when none is held; the results are identical.
uint32_t Crc32(const uint8_t* data, int length, uint32_t polynomial, uint32_t initial);
// 16-bit CRC without the standard XOR, on the same calculator.
uint16_t Crc16(const uint8_t* data, int length, uint16_t polynomial, uint16_t initial);

#endif  // TALLYVAR_CONTAINER_CRC_H_
