// Byte scrambler: the container's light, keyed, length-preserving transform
// of a byte block (container mode 1 and every mode other than 2 and 3).
//
// Three passes in place: reverse the bits of every byte; chain every byte
// with XOR to the previous output (the key before the first) and to a mask
// from a Collatz-style walk seeded by the position and by the bit count of
// the following byte; then swap each adjacent pair (0,1), (2,3), ... whose
// bit counts differ. UnscrambleBytes undoes the three passes.
//
// Undoing the chain is serial: the mask of each position depends on the bit
// count of the plain byte after it, restored just before. UnscrambleBytes
// (unscrambler.cpp) splits that chain into independent stretches and repairs
// their seams; UnscrambleBytesSerial walks the one chain from the end, the
// reference the split form is tested and measured against.
#ifndef TALLYVAR_CONTAINER_SCRAMBLER_H_
#define TALLYVAR_CONTAINER_SCRAMBLER_H_

#include <cstdint>

// Scrambles buffer[0 .. length - 1] in place with key. length <= 0 or a null
// buffer leaves everything untouched.
void ScrambleBytes(uint8_t* buffer, int length, uint8_t key);

namespace tallyvar::container {

// The inverse: UnscrambleBytes(b, n, k) after ScrambleBytes(b, n, k) restores
// b. length <= 0 or a null buffer leaves everything untouched.
void UnscrambleBytes(uint8_t* buffer, int length, uint8_t key);
// The same inverse as one serial walk; results identical to UnscrambleBytes.
void UnscrambleBytesSerial(uint8_t* buffer, int length, uint8_t key);

// The chain mask of pass 2 at a position that is not the last one, when the
// byte after it has nextBitCount 1 bits: the low 8 bits of
// CollatzSteps(position + (8 - nextBitCount) * nextBitCount, 8 - nextBitCount).
// 0 for a negative position or a count outside 0 .. 8.
uint8_t ScrambleMask(int position, int nextBitCount);

}  // namespace tallyvar::container

// Number of 1 bits in b (0 to 8).
int BitCount(uint8_t b);
// count < 1: a. Otherwise count steps of a = odd ? (3a + 1) / 2 : a / 2, with
// division truncating toward zero. Example: CollatzSteps(7, 7) == 5.
// Signed 32-bit arithmetic that wraps on overflow instead of being undefined;
// the scrambler's positions never come near it.
int CollatzSteps(int a, int count);

#endif  // TALLYVAR_CONTAINER_SCRAMBLER_H_
