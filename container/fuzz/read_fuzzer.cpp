// Fuzz target for the container's reading side.
//
// Input: one control byte, then the payload. Control bits 0-2 pick the mode
// (value % 5, modes 0 to 4); bits 6 and 7 pick the path:
//   neither  the payload is a sealed text: Deserialize must end in a code;
//   bit 6    the payload is the block under the framing: it is scrambled (in
//            the scrambling modes) and framed with both CRCs here, so that
//            arbitrary blocks get past the CRC checks to the unscrambler,
//            the cipher and inflate;
//   bit 7    the payload is an inner document: it is sealed first, so that
//            reading reaches the document reader with arbitrary text; an
//            accepted document must print back to exactly the payload (the
//            reader takes only the printer's own form) and survive a second
//            round unchanged.
// Every read runs twice, on the paths this processor's vector instructions
// allow and on the portable ones, and both must end in the same code and,
// on success, the same keys. The framed path also holds each form of the
// unscrambler to the serial one, and Adler32 to zlib's, on the payload.
// read_fuzzer.dict holds the document's tokens.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "container/adler32.h"
#include "container/base32.h"
#include "container/crc.h"
#include "container/fast/kernels.h"
#include "container/klicencefile.h"
#include "container/scrambler.h"
#include "container/sealingconfig.h"

using tallyvar::container::Adler32;
using tallyvar::container::CheckedBase32RequiredSize;
using tallyvar::container::CpuFeature;
using tallyvar::container::kCrc32Polynomial;
using tallyvar::container::KernelsLimitedTo;
using tallyvar::container::UnscrambleBytes;
using tallyvar::container::UnscrambleBytesSerial;

namespace {

std::string Printed(KLicenceFile& container) {
  char* text = nullptr;
  if (container.Print(&text) != 0) return std::string();
  std::string s(text);
  delete[] text;
  return s;
}

// Deserialize on the fastest paths and on the portable ones: the same code
// and, on success, the same keys. Returns the code.
int ReadBothWays(KLicenceFile& reader, int mode, const char* sealed, size_t length) {
  const int code = reader.Deserialize(sealed, length);
  if (code < 0 || code > 9) std::abort();
  KLicenceFile portable("", nullptr, mode);
  KernelsLimitedTo portableOnly({});
  if (portable.Deserialize(sealed, length) != code) std::abort();
  if (code == 0 && Printed(portable) != Printed(reader)) std::abort();
  return code;
}

// The sealed text of a block: scrambled with the configured key byte where
// the mode scrambles, its CRC-32 appended, framed in checked base-32.
std::string Framed(int mode, std::vector<uint8_t> block) {
  if (mode != 2 && mode != 3)
    ScrambleBytes(block.data(), static_cast<int>(block.size()), sealing::kDefaultScramblerKeyByte);
  const uint32_t crc = Crc32(block.data(), static_cast<int>(block.size()), kCrc32Polynomial, 0);
  for (int k = 0; k < 4; ++k) block.push_back(static_cast<uint8_t>(crc >> (8 * k)));
  std::string text(static_cast<size_t>(CheckedBase32RequiredSize(static_cast<int>(block.size()))),
                   '\0');
  int size = static_cast<int>(text.size());
  if (!EncodeCheckedBase32(block.data(), static_cast<int>(block.size()), &text[0], &size))
    std::abort();
  text.resize(static_cast<size_t>(size));
  return text;
}

void CheckFastPaths(const uint8_t* data, size_t size) {
  if (Adler32(1, data, size) != adler32_z(1, data, size)) std::abort();
  const int length = static_cast<int>(size);
  std::vector<uint8_t> serial(data, data + size);
  UnscrambleBytesSerial(serial.data(), length, 0x5A);
  // Each form the processor runs: the table limited to what the form needs
  // (a form it does not run gives way to the next slower one).
  const auto unscrambledWith = [&](std::initializer_list<CpuFeature> features) {
    std::vector<uint8_t> block(data, data + size);
    KernelsLimitedTo form(features);
    UnscrambleBytes(block.data(), length, 0x5A);
    return block;
  };
  if (unscrambledWith({}) != serial || unscrambledWith({CpuFeature::kAvx2}) != serial ||
      unscrambledWith({CpuFeature::kAvx2, CpuFeature::kAvx512BitCount}) != serial)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int mode = (data[0] & 7) % 5;
  const bool framed = (data[0] & 0x40) != 0;
  const bool sealFirst = (data[0] & 0x80) != 0;
  const char* payload = reinterpret_cast<const char*>(data + 1);
  const size_t length = size - 1;

  KLicenceFile reader("", nullptr, mode);
  if (!sealFirst) {
    if (framed) {
      CheckFastPaths(data + 1, length);
      const std::string sealed = Framed(mode, std::vector<uint8_t>(data + 1, data + size));
      ReadBothWays(reader, mode, sealed.data(), sealed.size());
    } else {
      ReadBothWays(reader, mode, payload, length);
    }
    return 0;
  }

  const std::string inner(payload, strnlen(payload, length));  // Encode takes a C string
  KLicenceFile sealer("", nullptr, mode);
  int code = -1;
  char* sealed = sealer.Encode(inner.c_str(), &code);
  if (sealed == nullptr) std::abort();  // every short text seals
  char* decoded = nullptr;
  size_t decodedLength = 0;
  if (reader.Decode(sealed, std::strlen(sealed), &decoded, &decodedLength) != 0 ||
      std::string(decoded, decodedLength) != inner)
    std::abort();
  delete[] decoded;
  if (ReadBothWays(reader, mode, sealed, std::strlen(sealed)) == 0) {
    if (Printed(reader) != inner) std::abort();
    char* again = nullptr;
    if (reader.Serialize(&again) != 0) std::abort();
    KLicenceFile second("", nullptr, mode);
    if (second.Deserialize(again, std::strlen(again)) != 0 || Printed(second) != Printed(reader))
      std::abort();
    delete[] again;
  }
  delete[] sealed;
  return 0;
}
