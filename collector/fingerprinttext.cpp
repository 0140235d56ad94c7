#include "collector/fingerprinttext.h"

#include <cstring>
#include <string_view>

#include "collector/fingerprintframe.h"
#include "container/klicencefile.h"

using tallyvar::collector::kNotOurs;
using tallyvar::collector::kUtf16LeBom;
using tallyvar::collector::kUtf8Bom;

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// [*begin, *end) without white space at either end.
void Trim(const char** begin, const char** end) {
  while (*begin < *end && IsSpace(**begin)) ++*begin;
  while (*end > *begin && IsSpace((*end)[-1])) --*end;
}

char NarrowUnit(unsigned char low, unsigned char high) {
  return high == 0 && low < 0x80 ? static_cast<char>(low) : kNotOurs;
}

bool StartsWith(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return text.size() >= n && std::memcmp(text.data(), prefix, n) == 0;
}

}  // namespace

namespace tallyvar::collector {

size_t NarrowUtf16(const char* data, size_t size, int* carry, char* out) {
  size_t written = 0, i = 0;
  if (*carry >= 0 && size > 0) {
    out[written++] = NarrowUnit(static_cast<unsigned char>(*carry), static_cast<unsigned char>(data[0]));
    *carry = -1;
    i = 1;
  }
  for (; i + 1 < size; i += 2)
    out[written++] = NarrowUnit(static_cast<unsigned char>(data[i]), static_cast<unsigned char>(data[i + 1]));
  if (i < size) *carry = static_cast<unsigned char>(data[i]);
  return written;
}

}  // namespace tallyvar::collector

void DecodeTextForm(std::string* text) {
  if (StartsWith(*text, kUtf8Bom)) {
    text->erase(0, sizeof kUtf8Bom - 1);
  } else if (StartsWith(*text, kUtf16LeBom)) {
    int carry = -1;
    std::string narrow(text->size() / 2, '\0');
    narrow.resize(tallyvar::collector::NarrowUtf16(text->data() + 2, text->size() - 2, &carry, &narrow[0]));
    if (carry >= 0) narrow += kNotOurs;  // an odd last byte
    text->swap(narrow);
  }
}

std::string ExtractSealedText(const std::string& input) {
  const char* begin = input.data();
  const char* end = begin + input.size();
  Trim(&begin, &end);
  const size_t openingLength = sizeof kFingerprintOpening - 1;
  if (static_cast<size_t>(end - begin) > openingLength &&
      std::memcmp(begin, kFingerprintOpening, openingLength) == 0 && end[-1] == kFingerprintClosing[0]) {
    begin += openingLength;
    --end;
    Trim(&begin, &end);
  }
  return std::string(begin, end);
}

bool IsSkippedLine(const std::string& line) {
  const char* begin = line.data();
  const char* end = begin + line.size();
  Trim(&begin, &end);
  const std::string_view text(begin, static_cast<size_t>(end - begin));
  return text.empty() || text == kFingerprintOpening || text == kFingerprintClosing;
}

std::string SealedReadFailure(const std::string& input, int rc) {
  switch (rc) {
    case kLicenceCodecError: {
      std::string decoded = input;
      DecodeTextForm(&decoded);
      if (ExtractSealedText(decoded).empty()) return "no sealed text was found";
      return std::string(LicenceCodeText(rc)) + ": not a sealed text, or one sealed with other settings";
    }
    case kLicenceCrcError:
      return std::string(LicenceCodeText(rc)) + ": the text was changed or copied wrongly: copy all three lines again";
    default:
      return LicenceCodeText(rc);
  }
}
