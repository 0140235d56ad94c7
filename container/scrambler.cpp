#include "container/scrambler.h"

#include "container/scramblertables.h"

namespace {

using scrambler_tables::ChainMask;
using scrambler_tables::kPositionMasks;
using scrambler_tables::kTabledPositions;
using scrambler_tables::kTables;
using scrambler_tables::SwapIfCountsDiffer;
using scrambler_tables::Unswap;

// The chain mask of position i (not the last) when the plain byte after it
// is next, from the table where the position has one.
uint8_t UnscrambleMask(int i, uint8_t next) {
  if (i >= kTabledPositions) return ChainMask(i, kTables.bitCount[next]);
  return kPositionMasks.mask[kPositionMasks.column[next] + i];
}

}  // namespace

int BitCount(uint8_t b) { return kTables.bitCount[b]; }

int CollatzSteps(int a, int count) {
  int32_t value = a;
  for (int step = 0; step < count; ++step) value = scrambler_tables::CollatzStep(value);
  return value;
}

uint8_t tallyvar::container::ScrambleMask(int position, int nextBitCount) {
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
// chain through the block, two dependent look-ups per byte. The swap of the
// pair before and the bit reversal do not depend on the chain and run beside
// it.
void tallyvar::container::UnscrambleBytesSerial(uint8_t* buffer, int length, uint8_t key) {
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
