#include "container/adler32.h"

#include <zlib.h>

#include "container/fast/kernels.h"

namespace tallyvar::container {

uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t length) {
  if (data == nullptr) return 1;
  uint32_t s1 = adler & 0xFFFF, s2 = adler >> 16;
  const FastKernels& fast = Kernels();
  if (s1 >= kAdler32Modulus || s2 >= kAdler32Modulus ||
      (fast.adler32By32 == nullptr && fast.adler32By16 == nullptr))
    return static_cast<uint32_t>(adler32_z(adler, data, length));
  // The widest blocks first; each kernel leaves fewer bytes than its width,
  // so that the last loop adds under 32 bytes and needs no reduction within.
  for (const Adler32Blocks blocks : {fast.adler32By32, fast.adler32By16}) {
    if (blocks == nullptr) continue;
    const size_t taken = blocks(data, length, &s1, &s2);
    data += taken;
    length -= taken;
  }
  for (size_t i = 0; i < length; ++i) {
    s1 += data[i];
    s2 += s1;
  }
  return (s2 % kAdler32Modulus) << 16 | (s1 % kAdler32Modulus);
}

}  // namespace tallyvar::container
