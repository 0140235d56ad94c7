#include "container/inflatewhole.h"

#include <zlib.h>

#include "container/adler32.h"

namespace tallyvar::container {

namespace {

uint32_t GetBe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

}  // namespace

bool InflateWhole(const uint8_t* in, size_t inLength, uint8_t* out, size_t outSize,
                  size_t expected) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  inflateValidate(&stream, 0);
  stream.next_in = const_cast<Bytef*>(in);
  stream.avail_in = static_cast<uInt>(inLength);
  stream.next_out = out;
  stream.avail_out = static_cast<uInt>(outSize);
  const int z = inflate(&stream, Z_FINISH);
  // At the stream's end with no input left, the last 4 bytes read were its
  // Adler-32, most significant byte first.
  const bool whole = z == Z_STREAM_END && stream.avail_in == 0 &&
                     stream.total_out == static_cast<uLong>(expected) &&
                     GetBe32(in + inLength - 4) == Adler32(1, out, expected);
  inflateEnd(&stream);
  return whole;
}

}  // namespace tallyvar::container
