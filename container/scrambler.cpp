#include "container/scrambler.h"

namespace {

// One step of the walk: odd a -> (3a + 1) / 2, even a -> a / 2, with signed
// halving that truncates toward zero. 3a + 1 is formed in unsigned
// arithmetic so that it wraps instead of overflowing.
constexpr int32_t CollatzStep(int32_t a) {
  return a % 2 != 0 ? static_cast<int32_t>(static_cast<uint32_t>(a) * 3u + 1u) / 2 : a / 2;
}

constexpr uint8_t MirrorByte(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0u) >> 4 | (b & 0x0Fu) << 4);
  b = static_cast<uint8_t>((b & 0xCCu) >> 2 | (b & 0x33u) << 2);
  b = static_cast<uint8_t>((b & 0xAAu) >> 1 | (b & 0x55u) << 1);
  return b;
}

constexpr int CountBits(uint8_t b) {
  int count = 0;
  for (; b != 0; b = static_cast<uint8_t>(b & (b - 1))) ++count;
  return count;
}

// Tables generated at compile time from the definitions above.
//
// The chain mask of position i when the next byte has bit count p is the
// low 8 bits of the walk of k = 8 - p steps from a = i + k * p. Write
// a = q * 2^k + r with r < 2^k: each step halves, so the parities met in k
// steps depend on r alone, and in exact arithmetic the walk ends at
// 3^m * q + walk_k(r), m being the number of odd steps. Modulo 256 that is
// multiplier * q + offset, tabled per p and indexed by the low 8 bits of a
// (every r < 2^k repeats 2^(8 - k) times), so that no mask is needed.
//
// The defined walk runs in wrapping 32-bit arithmetic instead, but that
// changes no low bit: a value that wraps differs from the exact one by a
// multiple of 2^32, which keeps its parity, and halving an even value turns
// that into a multiple of 2^31 at worst (signed truncation of an even value
// is exact). After at most 8 steps the two walks still agree modulo 2^24.
// The same holds for seeds that wrap, near the largest positions.
struct ScrambleTables {
  uint8_t mirror[256];
  uint8_t bitCount[256];
  uint8_t steps[9];       // k = 8 - p
  uint8_t seedOffset[9];  // k * p, at most 16
  struct {
    uint8_t multiplier;
    uint8_t offset;
  } walk[9][256];
};

constexpr ScrambleTables BuildTables() {
  ScrambleTables t{};
  for (int b = 0; b < 256; ++b) {
    t.mirror[b] = MirrorByte(static_cast<uint8_t>(b));
    t.bitCount[b] = static_cast<uint8_t>(CountBits(static_cast<uint8_t>(b)));
  }
  for (int p = 0; p <= 8; ++p) {
    const int k = 8 - p;
    t.steps[p] = static_cast<uint8_t>(k);
    t.seedOffset[p] = static_cast<uint8_t>(k * p);
    for (int low = 0; low < 256; ++low) {
      int32_t a = low & ((1 << k) - 1);
      uint32_t power = 1;  // 3^m modulo 2^32; its low 8 bits are kept
      for (int step = 0; step < k; ++step) {
        if (a % 2 != 0) power *= 3u;
        a = CollatzStep(a);
      }
      t.walk[p][low].multiplier = static_cast<uint8_t>(power);
      t.walk[p][low].offset = static_cast<uint8_t>(a);
    }
  }
  return t;
}

constexpr ScrambleTables kTables = BuildTables();

// The chain masks of the first positions: they depend on the position alone,
// so the unscrambler's serial chain through a block of fingerprint size can
// take them from a table. Row i holds the masks for the bit counts 0 .. 7 of
// the next byte, count p in bits 8p .. 8p + 7, so that the chain pays one
// look-up (the next byte's count, times 8) and a shift per byte. Count 8 (the
// byte 0xFF) walks no steps: its mask is the low 8 bits of i.
const int kTabledPositions = 1024;

struct PositionMasks {
  uint64_t row[kTabledPositions];
  uint8_t shift[256];  // 8 times the bit count; unused for 0xFF
};

constexpr PositionMasks BuildPositionMasks() {
  PositionMasks m{};
  for (int i = 0; i < kTabledPositions; ++i) {
    for (int p = 0; p < 8; ++p) {
      const uint32_t a = static_cast<uint32_t>(i) + kTables.seedOffset[p];
      const auto& walk = kTables.walk[p][a & 0xFFu];
      const auto mask = static_cast<uint8_t>(walk.multiplier * (a >> kTables.steps[p]) + walk.offset);
      m.row[i] |= uint64_t{mask} << (8 * p);
    }
  }
  for (int b = 0; b < 256; ++b) m.shift[b] = static_cast<uint8_t>(8 * kTables.bitCount[b]);
  return m;
}

constexpr PositionMasks kPositionMasks = BuildPositionMasks();

// Pass 2's mask v of position i (not the last) when the byte after it has
// bit count p: the low 8 bits of CollatzSteps(i + (8 - p) * p, 8 - p).
uint8_t ChainMask(int i, int p) {
  const uint32_t a = static_cast<uint32_t>(i) + kTables.seedOffset[p];
  const auto& walk = kTables.walk[p][a & 0xFFu];
  return static_cast<uint8_t>(walk.multiplier * (a >> kTables.steps[p]) + walk.offset);
}

// Pass 3 for one pair, its own inverse: a swap keeps both bit counts.
// Without a branch: the pair's counts differ at random about four times in
// five, which a predictor cannot learn.
void SwapIfCountsDiffer(uint8_t first, uint8_t second, uint8_t* outFirst, uint8_t* outSecond) {
  const uint8_t swap = kTables.bitCount[first] != kTables.bitCount[second] ? 0xFF : 0x00;
  const uint8_t difference = static_cast<uint8_t>((first ^ second) & swap);
  *outFirst = static_cast<uint8_t>(first ^ difference);
  *outSecond = static_cast<uint8_t>(second ^ difference);
}

void SwapIfCountsDiffer(uint8_t* pair, uint8_t first, uint8_t second) {
  SwapIfCountsDiffer(first, second, pair, pair + 1);
}

// The pair's two chained values as the scrambler had them before its swap.
void Unswap(const uint8_t* pair, uint8_t* first, uint8_t* second) {
  SwapIfCountsDiffer(pair[0], pair[1], first, second);
}

// The chain mask of position i (not the last) when the plain byte after it
// is next, from the position's row where it has one.
uint8_t UnscrambleMask(int i, uint8_t next) {
  if (i >= kTabledPositions) return ChainMask(i, kTables.bitCount[next]);
  if (next == 0xFF) return static_cast<uint8_t>(i);
  return static_cast<uint8_t>(kPositionMasks.row[i] >> kPositionMasks.shift[next]);
}

}  // namespace

int BitCount(uint8_t b) { return kTables.bitCount[b]; }

int CollatzSteps(int a, int count) {
  int32_t value = a;
  for (int step = 0; step < count; ++step) value = CollatzStep(value);
  return value;
}

uint8_t ScrambleMask(int position, int nextBitCount) {
  if (position < 0 || nextBitCount < 0 || nextBitCount > 8) return 0;
  return ChainMask(position, nextBitCount);
}

// The three passes fused into one walk over the buffer, a pair at a time.
// Bit reversal keeps bit counts, so the count of the plain byte at i + 1
// seeds position i's mask directly; each pair is swapped as soon as both of
// its chained values exist, and both plain bytes after it are read first.
void ScrambleBytes(uint8_t* buffer, int length, uint8_t key) {
  if (buffer == nullptr || length <= 0) return;
  const uint8_t* const mirror = kTables.mirror;
  const uint8_t* const bitCount = kTables.bitCount;
  uint8_t chain = key;
  int i = 0;
  for (; i + 2 < length; i += 2) {  // a byte follows the pair
    const uint8_t first = chain ^= mirror[buffer[i]] ^ ChainMask(i, bitCount[buffer[i + 1]]);
    const uint8_t second = chain ^=
        mirror[buffer[i + 1]] ^ ChainMask(i + 1, bitCount[buffer[i + 2]]);
    SwapIfCountsDiffer(buffer + i, first, second);
  }
  if (i + 2 == length) {  // the last pair: its second byte has mask 0
    const uint8_t first = chain ^= mirror[buffer[i]] ^ ChainMask(i, bitCount[buffer[i + 1]]);
    const uint8_t second = chain ^= mirror[buffer[i + 1]];
    SwapIfCountsDiffer(buffer + i, first, second);
  } else {  // odd length: the last byte has mask 0 and no partner
    buffer[i] = static_cast<uint8_t>(chain ^ mirror[buffer[i]]);
  }
}


// One walk from the end, a pair at a time, undoing the three passes at once.
// The mask of position i needs the bit count of the plain byte at i + 1,
// restored just before (bit reversal keeps counts): that makes one serial
// chain through the block, one look-up and a shift per byte. The
// swap of the pair before and the bit reversal do not depend on the chain
// and run beside it.
void UnscrambleBytes(uint8_t* buffer, int length, uint8_t key) {
  if (buffer == nullptr || length <= 0) return;
  const uint8_t* const mirror = kTables.mirror;
  int j;           // the even position of the current pair
  uint8_t lo, hi;  // its chained values, the swap undone
  uint8_t next;    // the plain byte after the pair, bits not yet reversed
  if (length % 2 == 1) {  // the last byte has no partner and mask 0
    if (length == 1) {
      buffer[0] = mirror[static_cast<uint8_t>(buffer[0] ^ key)];
      return;
    }
    j = length - 3;
    Unswap(buffer + j, &lo, &hi);
    next = static_cast<uint8_t>(buffer[length - 1] ^ hi);
    buffer[length - 1] = mirror[next];
  } else {  // the last pair: its second byte has mask 0
    j = length - 2;
    Unswap(buffer + j, &lo, &hi);
    next = static_cast<uint8_t>(hi ^ lo);
    buffer[j + 1] = mirror[next];
    uint8_t before = key, beforeLo = 0, beforeHi = 0;
    if (j >= 2) {
      Unswap(buffer + j - 2, &beforeLo, &beforeHi);
      before = beforeHi;
    }
    next = static_cast<uint8_t>(lo ^ before ^ UnscrambleMask(j, next));
    buffer[j] = mirror[next];
    if (j == 0) return;
    j -= 2;
    lo = beforeLo;
    hi = beforeHi;
  }
  for (;; j -= 2) {
    const uint8_t second = static_cast<uint8_t>(hi ^ lo ^ UnscrambleMask(j + 1, next));
    uint8_t before = key, beforeLo = 0, beforeHi = 0;
    if (j >= 2) {
      Unswap(buffer + j - 2, &beforeLo, &beforeHi);
      before = beforeHi;
    }
    next = static_cast<uint8_t>(lo ^ before ^ UnscrambleMask(j, second));
    buffer[j] = mirror[next];
    buffer[j + 1] = mirror[second];
    if (j == 0) return;
    lo = beforeLo;
    hi = beforeHi;
  }
}
