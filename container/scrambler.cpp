#include "container/scrambler.h"

namespace {

uint8_t ReverseBits(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0u) >> 4 | (b & 0x0Fu) << 4);
  b = static_cast<uint8_t>((b & 0xCCu) >> 2 | (b & 0x33u) << 2);
  b = static_cast<uint8_t>((b & 0xAAu) >> 1 | (b & 0x55u) << 1);
  return b;
}

// Chain mask of position i when the byte after it has bit count p: a walk of
// 8 - p steps from i + (8 - p) * p, low 8 bits. The last position has none.
uint8_t ChainMask(int i, int length, int nextBitCount) {
  if (i >= length - 1) return 0;
  const int p = nextBitCount;
  // i + (8 - p) * p: at most i + 16, kept from wrapping as the walk does.
  const int seed = static_cast<int>(static_cast<uint32_t>(i) + static_cast<uint32_t>((8 - p) * p));
  return static_cast<uint8_t>(static_cast<uint32_t>(CollatzSteps(seed, 8 - p)) & 0xFFu);
}

// Pass 3, its own inverse: a swap keeps both bit counts of the pair.
void SwapPairs(uint8_t* buffer, int length) {
  for (int k = 0; k + 1 < length; k += 2) {
    if (BitCount(buffer[k]) != BitCount(buffer[k + 1])) {
      const uint8_t t = buffer[k];
      buffer[k] = buffer[k + 1];
      buffer[k + 1] = t;
    }
  }
}

}  // namespace

int BitCount(uint8_t b) {
  int count = 0;
  for (; b != 0; b = static_cast<uint8_t>(b & (b - 1))) ++count;
  return count;
}

int CollatzSteps(int a, int count) {
  // Unsigned arithmetic for the wrap; the signed halving truncates toward
  // zero as the definition says (it differs from a shift for negative odd a).
  int32_t value = a;
  for (int step = 0; step < count; ++step) {
    if (value % 2 != 0) {
      value = static_cast<int32_t>(static_cast<uint32_t>(value) * 3u + 1u) / 2;
    } else {
      value /= 2;
    }
  }
  return value;
}

void ScrambleBytes(uint8_t* buffer, int length, uint8_t key) {
  if (buffer == nullptr || length <= 0) return;
  for (int i = 0; i < length; ++i) buffer[i] = ReverseBits(buffer[i]);
  uint8_t chain = key;
  for (int i = 0; i < length; ++i) {
    const int next = i + 1 < length ? BitCount(buffer[i + 1]) : 0;
    chain = static_cast<uint8_t>(chain ^ ChainMask(i, length, next) ^ buffer[i]);
    buffer[i] = chain;
  }
  SwapPairs(buffer, length);
}

void UnscrambleBytes(uint8_t* buffer, int length, uint8_t key) {
  if (buffer == nullptr || length <= 0) return;
  SwapPairs(buffer, length);
  // From the end: the mask of position i needs the bit count of the plain
  // byte at i + 1, which is already restored (bit reversal keeps counts).
  for (int i = length - 1; i >= 0; --i) {
    const uint8_t previous = i == 0 ? key : buffer[i - 1];
    const int next = i + 1 < length ? BitCount(buffer[i + 1]) : 0;
    buffer[i] = static_cast<uint8_t>(buffer[i] ^ previous ^ ChainMask(i, length, next));
  }
  for (int i = 0; i < length; ++i) buffer[i] = ReverseBits(buffer[i]);
}
