// The scrambler's tables, generated at compile time from the definitions of
// its three passes, and its pair swap, for the scrambler (scrambler.cpp) and
// the unscrambler (unscrambler.cpp) alike. Internal to the container; not
// installed.
#ifndef TALLYVAR_CONTAINER_SCRAMBLERTABLES_H_
#define TALLYVAR_CONTAINER_SCRAMBLERTABLES_H_

#include <cstdint>

namespace scrambler_tables {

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
struct Tables {
  uint8_t mirror[256];
  uint8_t bitCount[256];
  uint8_t steps[9];       // k = 8 - p
  uint8_t seedOffset[9];  // k * p, at most 16
  struct {
    uint8_t multiplier;
    uint8_t offset;
  } walk[9][256];
};

constexpr Tables BuildTables() {
  Tables t{};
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

inline constexpr Tables kTables = BuildTables();

// Pass 2's mask of position i (not the last) when the byte after it has bit
// count p: the low 8 bits of CollatzSteps(i + (8 - p) * p, 8 - p).
constexpr uint8_t ChainMask(int i, int p) {
  const uint32_t a = static_cast<uint32_t>(i) + kTables.seedOffset[p];
  const auto& walk = kTables.walk[p][a & 0xFFu];
  return static_cast<uint8_t>(walk.multiplier * (a >> kTables.steps[p]) + walk.offset);
}

// The chain masks of the first positions, which depend on the position and
// the next byte's bit count alone, so that the unscrambler's chain through a
// block of fingerprint size pays one look-up per byte for its mask. Laid out
// by bit count, then position (count 8, the byte 0xFF, walks no steps: its
// mask is the low 8 bits of the position), and reached through column[b],
// the start of the row of byte b's bit count: the chain goes from a restored
// byte to the mask of the position before it in two dependent look-ups.
inline constexpr int kTabledPositions = 1024;

struct PositionMasks {
  uint8_t mask[9 * kTabledPositions];  // mask[p * kTabledPositions + i]
  uint16_t column[256];                // kTabledPositions * BitCount(b)
};

constexpr PositionMasks BuildPositionMasks() {
  PositionMasks m{};
  for (int p = 0; p <= 8; ++p) {
    for (int i = 0; i < kTabledPositions; ++i) m.mask[p * kTabledPositions + i] = ChainMask(i, p);
  }
  for (int b = 0; b < 256; ++b)
    m.column[b] = static_cast<uint16_t>(kTabledPositions * kTables.bitCount[b]);
  return m;
}

inline constexpr PositionMasks kPositionMasks = BuildPositionMasks();

// For the vector kernels (container/fast/unscramblewide.inc): the nine masks
// of each tabled position side by side, row[i][p] = the mask of position i
// when the byte after it has bit count p; bytes 9 to 15 are 0, never looked
// up.
struct PositionRows {
  alignas(16) uint8_t row[kTabledPositions][16];
};

constexpr PositionRows BuildPositionRows() {
  PositionRows r{};
  for (int i = 0; i < kTabledPositions; ++i) {
    for (int p = 0; p <= 8; ++p) r.row[i][p] = kPositionMasks.mask[p * kTabledPositions + i];
  }
  return r;
}

inline constexpr PositionRows kPositionRows = BuildPositionRows();

// Pass 3 for one pair, its own inverse: a swap keeps both bit counts.
// Without a branch: the pair's counts differ at random about four times in
// five, which a predictor cannot learn.
inline void SwapIfCountsDiffer(uint8_t first, uint8_t second, uint8_t* outFirst,
                               uint8_t* outSecond) {
  const uint8_t swap = kTables.bitCount[first] != kTables.bitCount[second] ? 0xFF : 0x00;
  const uint8_t difference = static_cast<uint8_t>((first ^ second) & swap);
  *outFirst = static_cast<uint8_t>(first ^ difference);
  *outSecond = static_cast<uint8_t>(second ^ difference);
}

inline void SwapIfCountsDiffer(uint8_t* pair, uint8_t first, uint8_t second) {
  SwapIfCountsDiffer(first, second, pair, pair + 1);
}

// The pair's two chained values as the scrambler had them before its swap.
inline void Unswap(const uint8_t* pair, uint8_t* first, uint8_t* second) {
  SwapIfCountsDiffer(pair[0], pair[1], first, second);
}

}  // namespace scrambler_tables

#endif  // TALLYVAR_CONTAINER_SCRAMBLERTABLES_H_
