// Fuzz target for the container's reading side.
//
// Input: one control byte, then the payload. Control bits 0-2 pick the mode
// (value % 5, modes 0 to 4); bit 7 picks the path:
//   0  the payload is a sealed text: Deserialize must end in a code, the
//      same code with the processor's fast paths as without them (and on
//      success the same keys);
//   1  the payload is an inner document: it is sealed first, so that reading
//      reaches the document reader with arbitrary text; an accepted document
//      must print back to exactly the payload (the reader takes only the
//      printer's own form) and survive a second round unchanged.
// read_fuzzer.dict holds the document's tokens.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "container/cpufeatures.h"
#include "container/klicencefile.h"

namespace {

std::string Printed(KLicenceFile& container) {
  char* text = nullptr;
  if (container.Print(&text) != 0) return std::string();
  std::string s(text);
  delete[] text;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int mode = (data[0] & 7) % 5;
  const bool sealFirst = (data[0] & 0x80) != 0;
  const char* payload = reinterpret_cast<const char*>(data + 1);
  const size_t length = size - 1;

  KLicenceFile reader("", nullptr, mode);
  if (!sealFirst) {
    const int code = reader.Deserialize(payload, length);
    if (code < 0 || code > 9) std::abort();
    KLicenceFile portable("", nullptr, mode);
    PortableCodeOnly only;
    if (portable.Deserialize(payload, length) != code) std::abort();
    if (code == 0 && Printed(portable) != Printed(reader)) std::abort();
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
  if (reader.Deserialize(sealed, std::strlen(sealed)) == 0) {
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
