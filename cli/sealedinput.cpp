#include "cli/sealedinput.h"

#include <cstring>

#include "container/fingerprintframe.h"

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// [*begin, *end) without white space at either end.
void Trim(const char** begin, const char** end) {
  while (*begin < *end && IsSpace(**begin)) ++*begin;
  while (*end > *begin && IsSpace((*end)[-1])) --*end;
}

}  // namespace

bool ReadBounded(std::istream& in, std::string* text) {
  text->clear();
  char chunk[64 * 1024];
  while (in) {
    in.read(chunk, sizeof chunk);
    const size_t got = static_cast<size_t>(in.gcount());
    if (text->size() + got > kMaxInputBytes) {
      text->append(chunk, kMaxInputBytes - text->size());
      return false;
    }
    text->append(chunk, got);
  }
  return in.eof() && !in.bad();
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
