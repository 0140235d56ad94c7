// The scrambler's inverse in sweeps that do not wait on one another byte by
// byte. With c the chained values (pass 3 undone) and x[i] = c[i] ^ c[i - 1]
// (c[-1] = the key), the plain byte before bit reversal is
//   m[i] = x[i] ^ mask(i, BitCount(m[i + 1])),   m[length - 1] = x[length - 1].
// x needs no chain, so the first sweep computes it for the whole block. The
// m chain stays: each step is two dependent look-ups (the next byte's mask
// row, then the mask). It is cut into stretches that run side by side, each
// but the last starting from a guessed bit count for the byte after it. A
// wrong guess is repaired afterwards from the stretch's top down, until the
// repaired bit count meets the one the guess had produced: from there on the
// masks, and so every byte below, are the same. The repair walks at most its
// own stretch, so the whole stays linear in the block even for a crafted one;
// for scrambled data the counts of two guesses meet after a few bytes.
//
// Where the processor has AVX2 (container/fast/, chosen at run time), the
// chain runs in vector registers instead. For one position the plain byte's bit
// count is a function of the next byte's count, nine values wide: the
// counts of x[i] XORed with each of the position's nine masks. One byte
// shuffle looks a count up in that function, so a chain step is one
// shuffle, and the plain byte comes from a second shuffle of the masks. Each
// 128-bit half of a register carries a stretch of its own; the two overlap,
// so that the lower one's guess has usually met the real chain before it
// leaves the overlap, and is repaired serially when not.
#include "container/scrambler.h"

#include <cstddef>
#include <cstring>

#include "container/fast/kernels.h"
#include "container/scramblertables.h"

namespace tallyvar::container {

namespace {

using scrambler_tables::ChainMask;
using scrambler_tables::kPositionMasks;
using scrambler_tables::kTabledPositions;
using scrambler_tables::kTables;
using scrambler_tables::Unswap;

// Stretches of the chain run side by side (4 measured faster than 3, 6 or 8
// on a fingerprint's block). A block whose stretches would be shorter than
// kMinStretch runs as one chain: a repair typically walks a few bytes, a
// large share of so short a stretch.
constexpr int kStretches = 4;
constexpr int kMinStretch = 16;
// The vector chain's two stretches are whole 16-byte blocks; below 32 bytes
// each, the repair's share is large and the portable loop is as quick.
constexpr int kMinWideStretch = 32;

// The guessed bit count of the byte above a stretch: 4, the commonest count
// of a byte (70 of the 256).
constexpr size_t kGuessedColumn = kTabledPositions * 4;

// Eight bytes at a time, as one 64-bit word in little-endian order (the
// byte at the lowest address lowest): a word starting at an even position
// holds four whole pairs, the first byte of each in the low half of its
// 16-bit lane.
uint64_t LoadWord(const uint8_t* p) {
  return uint64_t{p[0]} | uint64_t{p[1]} << 8 | uint64_t{p[2]} << 16 | uint64_t{p[3]} << 24 |
         uint64_t{p[4]} << 32 | uint64_t{p[5]} << 40 | uint64_t{p[6]} << 48 |
         uint64_t{p[7]} << 56;
}

void StoreWord(uint8_t* p, uint64_t w) {
  p[0] = static_cast<uint8_t>(w);
  p[1] = static_cast<uint8_t>(w >> 8);
  p[2] = static_cast<uint8_t>(w >> 16);
  p[3] = static_cast<uint8_t>(w >> 24);
  p[4] = static_cast<uint8_t>(w >> 32);
  p[5] = static_cast<uint8_t>(w >> 40);
  p[6] = static_cast<uint8_t>(w >> 48);
  p[7] = static_cast<uint8_t>(w >> 56);
}

constexpr uint64_t kLaneLowBytes = 0x00FF00FF00FF00FFu;

// The bit count of every byte of w, in that byte.
uint64_t ByteBitCounts(uint64_t w) {
  w -= (w >> 1) & 0x5555555555555555u;
  w = (w & 0x3333333333333333u) + ((w >> 2) & 0x3333333333333333u);
  return (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
}

// Pass 3 undone on the four pairs of w: each 16-bit lane whose two bytes
// have different bit counts has them exchanged. The counts' XOR is 0 to 15
// per lane; adding 0x7FFF sets the lane's top bit exactly when it is not 0,
// without a carry into the next lane, and the top bit widens to the lane.
uint64_t UnswapPairs(uint64_t w) {
  const uint64_t counts = ByteBitCounts(w);
  const uint64_t differ = (counts ^ (counts >> 8)) & kLaneLowBytes;
  const uint64_t top = (differ + 0x7FFF7FFF7FFF7FFFu) & 0x8000800080008000u;
  const uint64_t swap = top | (top - (top >> 15));
  const uint64_t exchanged = ((w >> 8) & kLaneLowBytes) | ((w & kLaneLowBytes) << 8);
  return w ^ ((w ^ exchanged) & swap);
}

// buffer[i] = x[i] for i from `from` (even) on: pass 3 undone pair by pair
// and each chained value XORed with the one before it, previous being the
// chained value at from - 1 (the key at 0); a word at a time, the rest byte
// by byte.
void Unchain(uint8_t* buffer, int from, int length, uint8_t previous) {
  int i = from;
  for (; i + 8 <= length; i += 8) {
    const uint64_t chained = UnswapPairs(LoadWord(buffer + i));
    StoreWord(buffer + i, chained ^ (chained << 8 | previous));
    previous = static_cast<uint8_t>(chained >> 56);
  }
  for (; i + 1 < length; i += 2) {
    uint8_t first, second;
    Unswap(buffer + i, &first, &second);
    buffer[i] = static_cast<uint8_t>(first ^ previous);
    buffer[i + 1] = static_cast<uint8_t>(second ^ first);
    previous = second;
  }
  if (i < length) buffer[i] = static_cast<uint8_t>(buffer[i] ^ previous);
}

// Restores tabled position i from x in buffer[i], the mask row of the plain
// byte after it given as its column; returns the restored byte's column.
// The byte is stored bit-reversed: the bit count is the same either way.
inline size_t Restore(uint8_t* buffer, int i, size_t column) {
  const uint8_t plain = static_cast<uint8_t>(buffer[i] ^ kPositionMasks.mask[column + i]);
  buffer[i] = kTables.mirror[plain];
  return kPositionMasks.column[plain];
}

// Redoes the top of the restored stretch [begin, end) whose first step took
// guessed for the column of the byte at end, when the real one is actual.
// Each restored byte gives back its x (XOR the mask it was restored with),
// and x the right byte; the walk ends where both have the same bit count.
void Repair(uint8_t* buffer, int begin, int end, size_t guessed, size_t actual) {
  const uint8_t* const mask = kPositionMasks.mask;
  const uint8_t* const mirror = kTables.mirror;
  for (int i = end - 1; i >= begin && guessed != actual; --i) {
    const uint8_t restored = mirror[buffer[i]];
    const auto plain = static_cast<uint8_t>(restored ^ mask[guessed + i] ^ mask[actual + i]);
    buffer[i] = mirror[plain];
    guessed = kPositionMasks.column[restored];
    actual = kPositionMasks.column[plain];
  }
}

// Restores the tabled positions [0, end) from x, the plain byte at end
// having the given column.
void RestoreTabledPortable(uint8_t* buffer, int end, size_t column) {
  const int stretch = end / kStretches;
  if (stretch < kMinStretch) {
    for (int i = end - 1; i >= 0; --i) column = Restore(buffer, i, column);
    return;
  }
  // The few positions above the last whole stretch first, serially.
  for (int i = end - 1; i >= kStretches * stretch; --i) column = Restore(buffer, i, column);
  // Stretch k covers [k * stretch, (k + 1) * stretch); step t restores the
  // position t of every stretch. Each stretch's column is kept with the
  // stretch's offset k * stretch added, so that one index reaches both its
  // byte and its mask row (fewer live pointers than one pair per stretch).
  const size_t offset1 = static_cast<size_t>(stretch), offset2 = 2 * offset1,
               offset3 = 3 * offset1;
  static_assert(kStretches == 4, "the loop below is written out for four stretches");
  const uint8_t* const mirror = kTables.mirror;
  const uint16_t* const columnOf = kPositionMasks.column;
  size_t c0 = kGuessedColumn, c1 = kGuessedColumn + offset1, c2 = kGuessedColumn + offset2,
         c3 = column + offset3;
  for (int t = stretch - 1; t >= 0; --t) {
    uint8_t* const bytes = buffer + t;
    const uint8_t* const masks = kPositionMasks.mask + t;
    const auto plain0 = static_cast<uint8_t>(bytes[0] ^ masks[c0]);
    const auto plain1 = static_cast<uint8_t>(bytes[offset1] ^ masks[c1]);
    const auto plain2 = static_cast<uint8_t>(bytes[offset2] ^ masks[c2]);
    const auto plain3 = static_cast<uint8_t>(bytes[offset3] ^ masks[c3]);
    c0 = columnOf[plain0];
    c1 = columnOf[plain1] + offset1;
    c2 = columnOf[plain2] + offset2;
    c3 = columnOf[plain3] + offset3;
    const uint8_t stored0 = mirror[plain0], stored1 = mirror[plain1], stored2 = mirror[plain2],
                  stored3 = mirror[plain3];
    bytes[0] = stored0;
    bytes[offset1] = stored1;
    bytes[offset2] = stored2;
    bytes[offset3] = stored3;
  }
  // Top down: each stretch's seam is right once the stretch above is.
  for (int k = kStretches - 2; k >= 0; --k) {
    const int top = (k + 1) * stretch;
    Repair(buffer, k * stretch, top, kGuessedColumn, kPositionMasks.column[buffer[top]]);
  }
}

// RestoreTabled with the vector chain. The two stretches overlap by 16 to
// 47 positions, which is usually enough for the first one's guessed count
// to meet the real chain: its count at the first 16-byte boundary inside
// the overlap is compared with the real one there, and only when they
// differ is the rest repaired serially. Blocks too short for two stretches
// of 32 go the portable way.
void RestoreTabledWide(uint8_t* buffer, int end, size_t column, const UnscrambleKernels& kernels) {
  const int stretch = (end + 16 + 31) / 32 * 16;
  if (stretch < kMinWideStretch || stretch >= end) {
    RestoreTabledPortable(buffer, end, column);
    return;
  }
  uint8_t x[kTabledPositions];
  std::memcpy(x, buffer, static_cast<size_t>(end));
  const int check = (end - stretch + 15) / 16 * 16;
  const int guessed = kernels.restoreTwoStretches(
      x, buffer, end, stretch, static_cast<int>(column / kTabledPositions),
      static_cast<int>(kGuessedColumn / kTabledPositions), check);
  size_t wrong = kTabledPositions * static_cast<size_t>(guessed);
  size_t right = kPositionMasks.column[buffer[check]];
  // Below check the buffer holds the first stretch's bytes, restored from
  // the wrong count, until the two counts meet.
  const uint8_t* const mask = kPositionMasks.mask;
  for (int i = check - 1; i >= 0 && wrong != right; --i) {
    const auto plain = static_cast<uint8_t>(x[i] ^ mask[right + i]);
    buffer[i] = kTables.mirror[plain];
    wrong = kPositionMasks.column[static_cast<uint8_t>(x[i] ^ mask[wrong + i])];
    right = kPositionMasks.column[plain];
  }
}

}  // namespace

void UnscrambleBytes(uint8_t* buffer, int length, uint8_t key) {
  if (buffer == nullptr || length <= 0) return;
  const UnscrambleKernels* const kernels = Kernels().unscramble;
  int unchained = 0;
  uint8_t previous = key;
  if (kernels != nullptr) unchained = kernels->unchain(buffer, length, key, &previous);
  Unchain(buffer, unchained, length, previous);
  // The last byte has mask 0; positions beyond the table (long blocks only)
  // walk their masks serially.
  int i = length - 1;
  uint8_t plain = buffer[i];
  buffer[i] = kTables.mirror[plain];
  for (--i; i >= kTabledPositions; --i) {
    plain = static_cast<uint8_t>(buffer[i] ^ ChainMask(i, kTables.bitCount[plain]));
    buffer[i] = kTables.mirror[plain];
  }
  const int end = i + 1;
  const size_t column = kPositionMasks.column[plain];
  if (kernels != nullptr)
    RestoreTabledWide(buffer, end, column, *kernels);
  else
    RestoreTabledPortable(buffer, end, column);
}

}  // namespace tallyvar::container
