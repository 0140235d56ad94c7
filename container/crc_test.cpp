#include "container/crc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "container/fast/kernels.h"

using tallyvar::container::Crc32OfZeroBytes;
using tallyvar::container::kCrc32Polynomial;
using tallyvar::container::kCrc32Residue;
using tallyvar::container::Kernels;
using tallyvar::container::KernelsLimitedTo;
using tallyvar::container::SharedCrcCalculator;

namespace {

const uint8_t* Bytes(const char* text) { return reinterpret_cast<const uint8_t*>(text); }
int Length(const char* text) { return static_cast<int>(std::strlen(text)); }

// Releases a held calculator when a test leaves, so tests stay independent.
class CrcTest : public ::testing::Test {
 protected:
  void TearDown() override { DestroySharedCrcCalculator(); }
};

// Bit-at-a-time reflected CRC register update, the definition the table must
// reproduce.
uint32_t BitwiseRegister(uint32_t reflectedPolynomial, uint8_t byte) {
  uint32_t c = byte;
  for (int k = 0; k < 8; ++k) c = (c >> 1) ^ ((c & 1u) ? reflectedPolynomial : 0u);
  return c;
}

// The whole CRC computed bit by bit from the definition: register preset
// with initial XOR mask, each byte XORed in and shifted through eight times,
// mask applied again.
uint32_t BitwiseCrc(uint32_t reflectedPolynomial, const uint8_t* data, int length, uint32_t mask,
                    uint32_t initial) {
  uint32_t crc = initial ^ mask;
  for (int i = 0; i < length; ++i) {
    crc = BitwiseRegister(reflectedPolynomial, static_cast<uint8_t>(crc ^ data[i])) ^ (crc >> 8);
  }
  return crc ^ mask;
}

TEST_F(CrcTest, Crc32CheckValueWithAndWithoutHeldCalculator) {
  ASSERT_EQ(SharedCrcCalculator(), nullptr);
  EXPECT_EQ(Crc32(Bytes("123456789"), 9, kCrc32Polynomial, 0), 0xCBF43926u);
  EXPECT_EQ(SharedCrcCalculator(), nullptr) << "a temporary calculator must not outlive the call";
  CreateSharedCrcCalculator();
  ASSERT_NE(SharedCrcCalculator(), nullptr);
  EXPECT_EQ(Crc32(Bytes("123456789"), 9, kCrc32Polynomial, 0), 0xCBF43926u);
}

// Published check values of catalogue CRCs the engine can express: the 16-
// and 8-bit widths and the no-XOR form are otherwise unchecked.
TEST_F(CrcTest, CatalogueCheckValuesAtEveryWidth) {
  struct Case {
    const char* name;
    int width;
    uint32_t polynomial;
    bool standardXor;
    uint32_t initial;
    uint32_t check;
  } cases[] = {
      {"CRC-32/ISO-HDLC", 2, 0x04C11DB7u, true, 0, 0xCBF43926u},
      // Register preset to all ones, no final XOR.
      {"CRC-32/JAMCRC", 2, 0x04C11DB7u, false, 0xFFFFFFFFu, 0x340BC6D9u},
      {"CRC-16/ARC", 1, 0x8005u, false, 0, 0xBB3Du},
      {"CRC-16/USB", 1, 0x8005u, true, 0, 0xB4C8u},
      {"CRC-16/KERMIT", 1, 0x1021u, false, 0, 0x2189u},
      {"CRC-8/MAXIM-DOW", 0, 0x31u, false, 0, 0xA1u},
  };
  for (const Case& c : cases) {
    KCRCCalculator calculator(c.width, c.polynomial);
    EXPECT_EQ(calculator.Compute(Bytes("123456789"), 9, c.standardXor, c.initial), c.check)
        << c.name;
  }
  EXPECT_EQ(Crc16(Bytes("123456789"), 9, 0x8005u, 0), 0xBB3Du);
}

TEST_F(CrcTest, TableMatchesBitwiseDefinition) {
  for (uint32_t polynomial : {0x04C11DB7u, 0x1EDC6F41u, 0x8005u}) {
    KCRCCalculator calculator(2, polynomial);
    const uint32_t reflected = calculator.ReflectedPolynomial();
    // Entry n is the register after feeding byte n into a zero register:
    // Compute without XOR, initial 0, over the one byte n.
    for (int n = 0; n < 256; ++n) {
      const uint8_t byte = static_cast<uint8_t>(n);
      ASSERT_EQ(calculator.Compute(&byte, 1, false, 0), BitwiseRegister(reflected, byte))
          << "polynomial " << std::hex << polynomial << " byte " << n;
    }
  }
}

TEST_F(CrcTest, Reflect) {
  EXPECT_EQ(KCRCCalculator(2, 0).Reflect(0x04C11DB7u), 0xEDB88320u);
  EXPECT_EQ(KCRCCalculator(1, 0).Reflect(0x8005u), 0xA001u);
  EXPECT_EQ(KCRCCalculator(1, 0).Reflect(0xFFFF8005u), 0xA001u) << "bits above the width dropped";
  EXPECT_EQ(KCRCCalculator(0, 0).Reflect(0x31u), 0x8Cu);
}

TEST_F(CrcTest, EmptyInputAndBadArguments) {
  EXPECT_EQ(Crc32(Bytes(""), 0, kCrc32Polynomial, 0), 0u);
  EXPECT_EQ(Crc16(Bytes(""), 0, 0x8005u, 0x1234u), 0x1234u);
  EXPECT_EQ(Crc32(nullptr, 5, kCrc32Polynomial, 0), 0u) << "null data counts as no bytes";
  EXPECT_EQ(Crc32(Bytes("abc"), -1, kCrc32Polynomial, 0), 0u) << "negative length counts as none";
}

TEST_F(CrcTest, InitialContinuesTheCrc) {
  const char* text = "The quick brown fox jumps over the lazy dog";
  const int n = Length(text);
  for (bool held : {false, true}) {
    if (held) CreateSharedCrcCalculator();
    for (int cut = 0; cut <= n; cut += 7) {
      const uint32_t first = Crc32(Bytes(text), cut, kCrc32Polynomial, 0);
      EXPECT_EQ(Crc32(Bytes(text) + cut, n - cut, kCrc32Polynomial, first),
                Crc32(Bytes(text), n, kCrc32Polynomial, 0))
          << "cut at " << cut << (held ? " held" : " temporary");
    }
  }
  EXPECT_EQ(Crc32(Bytes(text), n, kCrc32Polynomial, 0), 0x414FA339u);
}

// The reader checks a block's own CRC-32 through the residue: a block with
// its CRC appended has the residue as CRC, and a block whose last four bytes
// are anything else does not (the map from those bytes to the CRC is one to
// one, so a single flipped bit anywhere must show).
TEST_F(CrcTest, BlockFollowedByItsCrcHasTheResidue) {
  EXPECT_EQ(kCrc32Residue, 0x2144DF1Cu) << "the published CRC-32 residue";
  EXPECT_EQ(Crc32OfZeroBytes(0), 0u);
  EXPECT_EQ(Crc32OfZeroBytes(1), 0xD202EF8Du) << "CRC-32 of one zero byte";
  const char* text = "The quick brown fox jumps over the lazy dog";
  for (int n : {0, 1, 7, 8, 9, 43}) {
    uint8_t block[64];
    std::memcpy(block, text, static_cast<size_t>(n));
    const uint32_t crc = Crc32(block, n, kCrc32Polynomial, 0);
    for (int k = 0; k < 4; ++k) block[n + k] = static_cast<uint8_t>(crc >> (8 * k));
    EXPECT_EQ(Crc32(block, n + 4, kCrc32Polynomial, 0), kCrc32Residue) << "length " << n;
    for (int bit = 0; bit < 8 * (n + 4); ++bit) {
      block[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
      EXPECT_NE(Crc32(block, n + 4, kCrc32Polynomial, 0), kCrc32Residue)
          << "length " << n << ", bit " << bit << " flipped";
      block[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    }
  }
}

TEST_F(CrcTest, Crc16BetweenCrc32CallsOnHeldCalculator) {
  CreateSharedCrcCalculator();
  const KCRCCalculator* shared = SharedCrcCalculator();
  const uint32_t before = Crc32(Bytes("123456789"), 9, kCrc32Polynomial, 0);
  const uint16_t sixteen = Crc16(Bytes("123456789"), 9, 0x8005u, 0);
  EXPECT_EQ(shared->WidthCode(), 1);
  EXPECT_EQ(Crc32(Bytes("123456789"), 9, kCrc32Polynomial, 0), before);
  EXPECT_EQ(shared->WidthCode(), 2);
  EXPECT_EQ(sixteen, 0xBB3Du);
  EXPECT_EQ(SharedCrcCalculator(), shared) << "the held calculator is reused, not replaced";
}

TEST_F(CrcTest, SharedCalculatorLifecycle) {
  DestroySharedCrcCalculator();  // none present: only clears the flag
  EXPECT_EQ(SharedCrcCalculator(), nullptr);
  CreateSharedCrcCalculator();
  const KCRCCalculator* first = SharedCrcCalculator();
  ASSERT_NE(first, nullptr);
  CreateSharedCrcCalculator();  // already held: nothing happens
  EXPECT_EQ(SharedCrcCalculator(), first);
  DestroySharedCrcCalculator();
  EXPECT_EQ(SharedCrcCalculator(), nullptr);
  DestroySharedCrcCalculator();
  EXPECT_EQ(Crc32(Bytes("123456789"), 9, kCrc32Polynomial, 0), 0xCBF43926u);
}

TEST_F(CrcTest, WidthAndPolynomialChangesRebuildTheTable) {
  KCRCCalculator calculator(2, kCrc32Polynomial);
  calculator.SetWidth(1);
  calculator.SetPolynomial(0x8005u);
  EXPECT_EQ(calculator.Compute(Bytes("123456789"), 9, false, 0), 0xBB3Du);
  calculator.SetWidth(7);  // undefined code: ignored
  EXPECT_EQ(calculator.WidthCode(), 1);
  calculator.SetWidth(2);
  calculator.SetPolynomial(kCrc32Polynomial);
  EXPECT_EQ(calculator.Compute(Bytes("123456789"), 9, true, 0), 0xCBF43926u);
  EXPECT_EQ(KCRCCalculator(9, kCrc32Polynomial).WidthCode(), 2) << "undefined code taken as 32-bit";
}

// The 32-bit width takes eight bytes per step: every start alignment and
// every tail length (0 to 15 bytes beside whole steps) must agree with the
// bitwise definition, for the container's polynomial (shared tables) and for
// others (tables of the calculator's own).
TEST_F(CrcTest, EightBytesPerStepMatchTheBitwiseDefinition) {
  uint8_t buffer[64];
  uint32_t seed = 12345;
  for (uint8_t& b : buffer) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  const uint32_t polynomials[] = {kCrc32Polynomial, 0x1EDC6F41u, 0x741B8CD7u, 0x00000001u,
                                  0xFFFFFFFFu};
  for (uint32_t polynomial : polynomials) {
    KCRCCalculator calculator(2, polynomial);
    const uint32_t reflected = calculator.ReflectedPolynomial();
    for (int offset = 0; offset < 8; ++offset) {
      for (int length = 0; length <= 40; ++length) {
        for (bool standardXor : {true, false}) {
          const uint32_t initial = standardXor ? 0u : 0x9E3779B9u;
          const uint32_t mask = standardXor ? 0xFFFFFFFFu : 0u;
          ASSERT_EQ(calculator.Compute(buffer + offset, length, standardXor, initial),
                    BitwiseCrc(reflected, buffer + offset, length, mask, initial))
              << "polynomial " << std::hex << polynomial << std::dec << " offset " << offset
              << " length " << length << " standardXor " << standardXor;
        }
      }
    }
  }
}

// Switching polynomial or width must switch the eight-byte tables with the
// table: a stale set would go unnoticed on inputs shorter than eight bytes.
TEST_F(CrcTest, PolynomialAndWidthChangesSwitchTheEightByteTables) {
  const char* text = "The quick brown fox jumps over the lazy dog";
  const int n = Length(text);
  const uint32_t castagnoli = KCRCCalculator(2, 0x1EDC6F41u).ReflectedPolynomial();
  KCRCCalculator calculator(2, kCrc32Polynomial);
  struct Step {
    int width;
    uint32_t polynomial;
    uint32_t expected;
  } steps[] = {
      {2, 0x1EDC6F41u, BitwiseCrc(castagnoli, Bytes(text), n, 0xFFFFFFFFu, 0)},
      {2, kCrc32Polynomial, 0x414FA339u},
      {2, 0x1EDC6F41u, BitwiseCrc(castagnoli, Bytes(text), n, 0xFFFFFFFFu, 0)},
      {1, 0x8005u, BitwiseCrc(0xA001u, Bytes(text), n, 0xFFFFu, 0)},
      {2, kCrc32Polynomial, 0x414FA339u},
  };
  for (const Step& step : steps) {
    calculator.SetWidth(step.width);
    calculator.SetPolynomial(step.polynomial);
    EXPECT_EQ(calculator.Compute(Bytes(text), n, true, 0), step.expected)
        << "width code " << step.width << " polynomial " << std::hex << step.polynomial;
  }
  // The same through the shared calculator's entry points.
  CreateSharedCrcCalculator();
  EXPECT_EQ(Crc32(Bytes(text), n, 0x1EDC6F41u, 0),
            BitwiseCrc(castagnoli, Bytes(text), n, 0xFFFFFFFFu, 0));
  EXPECT_EQ(Crc32(Bytes(text), n, kCrc32Polynomial, 0), 0x414FA339u);
}

// One input of the table below: buffer bytes from offset, and the register
// (or previous result) to start from.
struct Crc32Case {
  int length;
  int offset;
  uint32_t initial;
};

std::ostream& operator<<(std::ostream& out, const Crc32Case& c) {
  return out << "length " << c.length << ", offset " << c.offset << ", initial 0x" << std::hex
             << c.initial << std::dec;
}

// Random bytes and a table of cases over them for the CRC-32 of the
// container's polynomial: every length from 0 to 300 (every tail beside
// whole 16-byte lanes, one to four lanes in flight, several rounds of four)
// and some longer ones, each at every start offset from 0 to 15 and with a
// register of its own.
class Crc32PathsTest : public CrcTest {
 protected:
  using Case = Crc32Case;

  void SetUp() override {
    std::mt19937 random(20261216u);
    buffer_.resize(kLongest + 16);
    for (uint8_t& b : buffer_) b = static_cast<uint8_t>(random());
    std::vector<int> lengths;
    for (int n = 0; n <= 300; ++n) lengths.push_back(n);
    for (int n : {319, 320, 321, 511, 512, 513, 1000, 4095, 4096, 4097, kLongest})
      lengths.push_back(n);
    for (int length : lengths) {
      for (int offset = 0; offset < 16; ++offset)
        cases_.push_back({length, offset, static_cast<uint32_t>(random())});
    }
  }

  const uint8_t* Data(const Case& c) const { return buffer_.data() + c.offset; }

  static constexpr int kLongest = 65536 + 7;
  std::vector<uint8_t> buffer_;
  std::vector<Case> cases_;
};

// The carry-less path against the tables and the bitwise definition, from
// any register. Without a carry-less multiply there is nothing to compare,
// and the test says so rather than passing.
TEST_F(Crc32PathsTest, CarrylessPathMatchesTablesAndDefinition) {
  if (Kernels().crc32Lanes == nullptr)
    GTEST_SKIP() << "no carry-less multiply (PCLMULQDQ) in this build or on this CPU";
  KCRCCalculator calculator(2, kCrc32Polynomial);
  const uint32_t reflected = calculator.ReflectedPolynomial();
  // The register after the data, no XOR on entry or exit.
  const auto registerAfter = [&](uint32_t crc, const uint8_t* data, int length) {
    return calculator.Compute(data, length, false, crc);
  };
  for (const Case& c : cases_) {
    const uint32_t fast = registerAfter(c.initial, Data(c), c.length);
    uint32_t tables;
    {
      KernelsLimitedTo portable({});
      tables = registerAfter(c.initial, Data(c), c.length);
    }
    ASSERT_EQ(fast, tables) << c;
    ASSERT_EQ(tables, BitwiseCrc(reflected, Data(c), c.length, 0, c.initial)) << c;
  }
  const char* fox = "The quick brown fox jumps over the lazy dog";  // two lanes and a tail
  EXPECT_EQ(~registerAfter(0xFFFFFFFFu, Bytes(fox), Length(fox)), 0x414FA339u);
  EXPECT_EQ(~registerAfter(0xFFFFFFFFu, Bytes("123456789"), 9), 0xCBF43926u);
}

// Compute and Crc32 with the container's polynomial take the fast path on
// such a CPU: with the standard XOR (initial a previous result) and without
// it, they must give the bitwise definition everywhere.
TEST_F(Crc32PathsTest, PublicEntriesMatchTheDefinitionAtEveryLengthAndOffset) {
  const uint32_t reflected = KCRCCalculator(2, kCrc32Polynomial).ReflectedPolynomial();
  KCRCCalculator calculator(2, kCrc32Polynomial);
  for (const Case& c : cases_) {
    ASSERT_EQ(Crc32(Data(c), c.length, kCrc32Polynomial, c.initial),
              BitwiseCrc(reflected, Data(c), c.length, 0xFFFFFFFFu, c.initial))
        << c;
    ASSERT_EQ(calculator.Compute(Data(c), c.length, false, c.initial),
              BitwiseCrc(reflected, Data(c), c.length, 0, c.initial))
        << c << ", no XOR";
  }
  // Split anywhere, the second part continues the first: the register
  // crosses between the two paths and the tail tables.
  const int n = kLongest;
  const uint32_t whole = Crc32(buffer_.data(), n, kCrc32Polynomial, 0);
  for (int cut : {1, 15, 16, 17, 63, 64, 65, 240, 4099, n - 1}) {
    const uint32_t first = Crc32(buffer_.data(), cut, kCrc32Polynomial, 0);
    EXPECT_EQ(Crc32(buffer_.data() + cut, n - cut, kCrc32Polynomial, first), whole)
        << "cut at " << cut;
  }
}

}  // namespace
