#include "container/scrambler.h"
#include "container/testing/test_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <iostream>
#include <vector>

#include "container/fast/cpufeatures.h"
#include "container/fast/kernels.h"

using tallyvar::container::CpuFeature;
using tallyvar::container::CpuHas;
using tallyvar::container::KernelsLimitedTo;
using tallyvar::container::ScrambleMask;
using tallyvar::container::UnscrambleBytes;
using tallyvar::container::UnscrambleBytesSerial;

namespace {

using test_bytes::Bytes;
using test_bytes::Noise;

Bytes Scrambled(Bytes buffer, uint8_t key) {
  ScrambleBytes(buffer.data(), static_cast<int>(buffer.size()), key);
  return buffer;
}

TEST(ScramblerTest, CollatzSteps) {
  EXPECT_EQ(CollatzSteps(7, 7), 5);  // 7, 11, 17, 26, 13, 20, 10, 5
  EXPECT_EQ(CollatzSteps(12, 6), 2);  // 12, 6, 3, 5, 8, 4, 2
  EXPECT_EQ(CollatzSteps(42, 0), 42);
  EXPECT_EQ(CollatzSteps(42, -1), 42);
  EXPECT_EQ(CollatzSteps(-5, 1), -7) << "(3a + 1) / 2 truncates toward zero";
  EXPECT_EQ(CollatzSteps(-3, 1), -4);
  // Wraps instead of overflowing (the sanitizer build aborts on signed
  // overflow): 3 * (2^31 - 1) + 1 is 2^31 - 2 modulo 2^32.
  EXPECT_EQ(CollatzSteps(INT_MAX, 1), (INT_MAX - 1) / 2);
}

TEST(ScramblerTest, BitCount) {
  EXPECT_EQ(BitCount(0x00), 0);
  EXPECT_EQ(BitCount(0xFF), 8);
  EXPECT_EQ(BitCount(0xA5), 4);
  EXPECT_EQ(BitCount(0x80), 1);
}

// Worked by hand from the three passes. {01 07}, key 00: mirrors 80 E0; the
// next byte has 3 bits, so the walk runs 5 steps from 0 + 5 * 3 = 15: 15, 23,
// 35, 53, 80, 40 -> mask 0x28; chained A8, then A8 ^ E0 = 48; bit counts 3
// and 2 differ, so the pair swaps.
TEST(ScramblerTest, KnownAnswers) {
  struct Case {
    Bytes in;
    uint8_t key;
    Bytes out;
  } cases[] = {
      {{0x01}, 0x00, {0x80}},              // one byte: its mirror XOR the key
      {{0x01}, 0x5A, {0xDA}},
      {{0x01, 0x03}, 0x00, {0x82, 0x42}},  // mask 2 (12, 6, 3, 5, 8, 4, 2); counts 2, 2: stay
      {{0x01, 0x03}, 0x5A, {0x18, 0xD8}},  // chained D8 18; counts 4, 2: swap
      {{0x01, 0x07}, 0x00, {0x48, 0xA8}},
      // Position 1's next byte has all bits set: no walk, mask = 1; chained
      // 00 01 FE, counts 0 and 1 swap.
      {{0x00, 0x00, 0xFF}, 0x00, {0x01, 0x00, 0xFE}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Scrambled(c.in, c.key), c.out)
        << "input " << testing::PrintToString(c.in) << " key " << int{c.key};
  }
}

TEST(ScramblerTest, UnscrambleRestoresEveryLengthAndKey) {
  for (size_t n = 0; n <= 70; ++n) {
    for (int key : {0x00, 0x01, 0x7F, 0xD3, 0xFF}) {
      const Bytes plain = Noise(n, static_cast<uint32_t>(n * 256 + key));
      Bytes buffer = Scrambled(plain, static_cast<uint8_t>(key));
      if (n >= 4) {
        EXPECT_NE(buffer, plain) << "length " << n << " key " << key;
      }
      UnscrambleBytes(buffer.data(), static_cast<int>(buffer.size()), static_cast<uint8_t>(key));
      ASSERT_EQ(buffer, plain) << "length " << n << " key " << key;
    }
  }
  // Long blocks: the unscrambler takes the masks of the first positions from
  // a table and computes the rest; both sides of its edge must agree.
  for (size_t n : {1023u, 1024u, 1025u, 1026u, 5001u}) {
    Bytes plain(n);
    for (size_t i = 0; i < n; ++i) plain[i] = static_cast<uint8_t>(i * 131 + (i >> 3));
    Bytes buffer = Scrambled(plain, 0x3C);
    UnscrambleBytes(buffer.data(), static_cast<int>(buffer.size()), 0x3C);
    ASSERT_EQ(buffer, plain) << "length " << n;
  }
  // Bytes whose bit counts tie or clash everywhere stress the pair swap.
  for (const Bytes& plain : {Bytes(33, 0x00), Bytes(33, 0xFF), Bytes{0x0F, 0xF0, 0x01, 0xFE, 0x80}}) {
    Bytes buffer = Scrambled(plain, 0x6B);
    UnscrambleBytes(buffer.data(), static_cast<int>(buffer.size()), 0x6B);
    EXPECT_EQ(buffer, plain) << testing::PrintToString(plain);
  }
}

// Each form of the split unscrambler (the portable one, and the vector
// ones this processor runs) against the one serial walk, on any bytes (a
// reader meets crafted blocks, not only scrambled ones) and on scrambled
// plain blocks that steer its guesses: plain bytes of bit count 4 make every
// guess right; all-zero or all-0xFF plain bytes have a bit count that no
// other mask gives, so a wrong guess never meets the real chain and every
// repair runs to the bottom of its stretch. Every length up to 1100: the
// vector forms' stretches and overlap change with the length modulo 32 up
// to the table's end (1024), beyond which the masks are walked.
TEST(ScramblerTest, SplitUnscramblerMatchesTheSerialWalk) {
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 1100; ++n) lengths.push_back(n);
  lengths.push_back(4099);
  const struct {
    const char* name;
    bool scrambledFill;  // false: random bytes as they are
    uint8_t fill;
  } kinds[] = {{"random", false, 0},
               {"count 4", true, 0x0F},
               {"zero", true, 0x00},
               {"all ones", true, 0xFF}};
  // Each form of the unscrambler, where the processor runs it: the table of
  // kernels limited to what the form needs.
  const auto matchEverywhere = [&](const char* name, std::initializer_list<CpuFeature> needs) {
    for (CpuFeature feature : needs) {
      if (!CpuHas(feature)) {
        std::cout << "not on this processor or build: the " << name << " unscrambler\n";
        return;
      }
    }
    KernelsLimitedTo form(needs);
    for (const auto& kind : kinds) {
      for (size_t n : lengths) {
        for (int key : {0x00, 0x5A, 0xFF}) {
          Bytes in = Noise(n, static_cast<uint32_t>(n * 31 + key));
          if (kind.scrambledFill) in = Scrambled(Bytes(n, kind.fill), static_cast<uint8_t>(key));
          Bytes split = in, serial = in;
          UnscrambleBytes(split.data(), static_cast<int>(n), static_cast<uint8_t>(key));
          UnscrambleBytesSerial(serial.data(), static_cast<int>(n), static_cast<uint8_t>(key));
          ASSERT_EQ(split, serial)
              << name << ", " << kind.name << ", length " << n << ", key " << key;
        }
      }
    }
  };
  matchEverywhere("portable", {});
  if (HasFatalFailure()) return;
  matchEverywhere("AVX2", {CpuFeature::kAvx2});
  if (HasFatalFailure()) return;
  matchEverywhere("AVX-512 bit count", {CpuFeature::kAvx2, CpuFeature::kAvx512BitCount});
}

TEST(ScramblerTest, WrongKeyDoesNotRestore) {
  const Bytes plain = Noise(40, 1);
  Bytes buffer = Scrambled(plain, 0x10);
  UnscrambleBytes(buffer.data(), static_cast<int>(buffer.size()), 0x11);
  EXPECT_NE(buffer, plain);
}

TEST(ScramblerTest, NonPositiveLengthOrNullLeavesBufferAlone) {
  Bytes buffer = {1, 2, 3};
  ScrambleBytes(buffer.data(), 0, 0x55);
  ScrambleBytes(buffer.data(), -3, 0x55);
  UnscrambleBytes(buffer.data(), -1, 0x55);
  EXPECT_EQ(buffer, (Bytes{1, 2, 3}));
  ScrambleBytes(nullptr, 3, 0x55);  // must not crash
  UnscrambleBytes(nullptr, 3, 0x55);
}

// A change at position i reaches back to i - 1 only when it changes the bit
// count that seeds i - 1's mask, and always forward to the end: every chained
// value from i on moves by the same XOR difference. Pair swaps blur this
// within a pair; with an odd length the last byte never moves, so it shows
// the difference.
TEST(ScramblerTest, ChangeSpreadsForwardAndBackOnlyThroughTheBitCount) {
  const Bytes plain = Noise(31, 5);
  const Bytes base = Scrambled(plain, 0x3C);
  for (size_t i = 0; i < plain.size(); ++i) {
    // Same bit count (a rotation): nothing before i's pair changes.
    Bytes rotated = plain;
    rotated[i] = static_cast<uint8_t>(plain[i] << 1 | plain[i] >> 7);
    if (rotated[i] != plain[i]) {
      const Bytes out = Scrambled(rotated, 0x3C);
      const long untouched = static_cast<long>(i / 2 * 2);
      EXPECT_TRUE(std::equal(base.begin(), base.begin() + untouched, out.begin())) << "position " << i;
      EXPECT_NE(out.back(), base.back()) << "position " << i;
    }
    // Different bit count: i - 1's pair may change as well, nothing before it.
    Bytes flipped = plain;
    flipped[i] ^= 0x01;
    const Bytes out = Scrambled(flipped, 0x3C);
    const long untouched = i == 0 ? 0 : static_cast<long>((i - 1) / 2 * 2);
    EXPECT_TRUE(std::equal(base.begin(), base.begin() + untouched, out.begin())) << "position " << i;
    EXPECT_NE(out, base) << "position " << i;
  }
}

// The three passes exactly as defined, one after the other, with the walk
// and the bit count written out: the reference for the fused, tabled form.
Bytes ReferenceScrambled(Bytes b, uint8_t key) {
  const int n = static_cast<int>(b.size());
  auto bits = [](uint8_t v) {
    int c = 0;
    for (int k = 0; k < 8; ++k) c += (v >> k) & 1;
    return c;
  };
  for (uint8_t& v : b) {
    uint8_t m = 0;
    for (int k = 0; k < 8; ++k) m = static_cast<uint8_t>(m | ((v >> k) & 1) << (7 - k));
    v = m;
  }
  uint8_t chain = key;
  for (int i = 0; i < n; ++i) {
    int v = 0;
    if (i < n - 1) {
      const int p = bits(b[static_cast<size_t>(i) + 1]);
      int a = i + (8 - p) * p;
      for (int step = 0; step < 8 - p; ++step) a = a % 2 != 0 ? (3 * a + 1) / 2 : a / 2;
      v = a & 0xFF;
    }
    chain = static_cast<uint8_t>(chain ^ v ^ b[static_cast<size_t>(i)]);
    b[static_cast<size_t>(i)] = chain;
  }
  for (size_t k = 0; k + 1 < b.size(); k += 2) {
    if (bits(b[k]) != bits(b[k + 1])) std::swap(b[k], b[k + 1]);
  }
  return b;
}

TEST(ScramblerTest, MatchesTheThreePassesAsDefined) {
  for (size_t n = 0; n <= 300; n += n < 40 ? 1 : 37) {
    for (int key : {0x00, 0x5A, 0xFF}) {
      const Bytes plain = Noise(n, static_cast<uint32_t>(7 * n + key));
      ASSERT_EQ(Scrambled(plain, static_cast<uint8_t>(key)),
                ReferenceScrambled(plain, static_cast<uint8_t>(key)))
          << "length " << n << " key " << key;
    }
  }
  // Runs of all-zero and all-one bytes give the walk its longest and
  // shortest forms (8 and 0 steps) at every position; 0x0F the middle one.
  for (uint8_t fill : {0x00, 0xFF, 0x0F}) {
    const Bytes plain(129, fill);
    EXPECT_EQ(Scrambled(plain, 0x21), ReferenceScrambled(plain, 0x21)) << "fill " << int{fill};
  }
}

// The tabled chain mask against the walk itself, for every next-byte bit
// count: all positions of a realistic block, and large positions whose walk
// wraps 32-bit arithmetic (2^26 - 1 with 8 odd steps) or whose seed does
// (the largest ones).
TEST(ScramblerTest, ChainMaskMatchesTheWalk) {
  std::vector<int> positions;
  for (int i = 0; i < 5000; ++i) positions.push_back(i);
  const int64_t bases[] = {int64_t{1} << 24, int64_t{1} << 25, int64_t{1} << 26,
                           int64_t{INT_MAX} - 8};
  for (int64_t base : bases) {
    for (int64_t d = -8; d <= 8; ++d) positions.push_back(static_cast<int>(base + d));
  }
  for (int i : positions) {
    for (int p = 0; p <= 8; ++p) {
      const uint32_t seed = static_cast<uint32_t>(i) + static_cast<uint32_t>((8 - p) * p);
      const uint8_t expected =
          static_cast<uint8_t>(static_cast<uint32_t>(CollatzSteps(static_cast<int>(seed), 8 - p)));
      ASSERT_EQ(ScrambleMask(i, p), expected) << "position " << i << " bit count " << p;
    }
  }
  EXPECT_EQ(ScrambleMask(300, 8), 300 % 256) << "no walk when the next byte is 0xFF";
  EXPECT_EQ(ScrambleMask(-1, 4), 0);
  EXPECT_EQ(ScrambleMask(10, 9), 0);
  EXPECT_EQ(ScrambleMask(10, -1), 0);
}

}  // namespace
