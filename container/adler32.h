// Adler-32 (RFC 1950, section 8.2), the checksum that ends a zlib stream,
// 16 bytes a step where the processor has SSE2 (every x86_64 build), 32
// where it also has AVX2 (container/fast/). zlib's own adler32() sums byte
// by byte and is the reference: other processors call it, and the tests
// hold every path to it.
//
// Internal to the container; not installed.
#ifndef TALLYVAR_CONTAINER_ADLER32_H_
#define TALLYVAR_CONTAINER_ADLER32_H_

#include <cstddef>
#include <cstdint>

namespace tallyvar::container {

// The modulus: the largest prime below 2^16.
constexpr uint32_t kAdler32Modulus = 65521;

// The Adler-32 of data[0 .. length - 1] continued from adler, exactly as
// zlib's adler32(adler, data, length): start from 1 for a whole block. A null
// data gives 1, as in zlib. adler's two halves are taken as they come, as in
// zlib; each must be below 65521 for the sum to mean anything.
uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t length);

}  // namespace tallyvar::container

#endif  // TALLYVAR_CONTAINER_ADLER32_H_
