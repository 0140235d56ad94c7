// The container's inflate: one whole zlib stream in one call, its Adler-32
// checked by Adler32 (16 or 32 bytes a step) in place of zlib's byte-by-byte
// sum. Internal to the container; not installed.
#ifndef TALLYVAR_CONTAINER_INFLATEWHOLE_H_
#define TALLYVAR_CONTAINER_INFLATEWHOLE_H_

#include <cstddef>
#include <cstdint>

namespace tallyvar::container {

// Inflates the zlib stream in[0 .. inLength - 1] into out[0 .. outSize - 1]:
// true when the stream ends exactly at the end of its input, checksum
// included, after exactly expected bytes of output; the same streams as
// zlib checking its own sum accepts. With all the output room given at once
// and Z_FINISH, zlib keeps no window (no 32 KB array, no copy of the output
// into it), unlike uncompress(). zlib still reads the stream's header and
// its closing Adler-32; only the sum is checked here.
bool InflateWhole(const uint8_t* in, size_t inLength, uint8_t* out, size_t outSize,
                  size_t expected);

}  // namespace tallyvar::container

#endif  // TALLYVAR_CONTAINER_INFLATEWHOLE_H_
