#include "netlib/ipaddrvalidator.h"

#include <cstddef>
#include <cstring>
#include <utility>

namespace {

// Longest well-formed text: four groups of three digits and three dots.
constexpr size_t kMaxWellFormed = 15;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool WellFormed(const char* text) {
  if (!text || !*text) return false;
  int dots = 0;
  int groupLength = 0;
  for (size_t i = 0; text[i]; ++i) {
    if (i >= kMaxWellFormed) return false;
    if (IsDigit(text[i])) {
      if (++groupLength > 3) return false;
    } else if (text[i] == '.') {
      if (groupLength == 0 || ++dots > 3) return false;
      groupLength = 0;
    } else {
      return false;
    }
  }
  return dots == 3 && groupLength > 0;
}

// The value of one group of a well-formed text as inet_addr reads it: octal
// after a leading zero, else decimal. False when it does not convert (an 8
// or 9 in an octal group, or a value above 255).
bool ReadGroup(const char*& at, unsigned* value) {
  const unsigned base = (at[0] == '0' && IsDigit(at[1])) ? 8 : 10;
  unsigned v = 0;
  for (; IsDigit(*at); ++at) {
    const unsigned digit = static_cast<unsigned>(*at - '0');
    if (digit >= base) return false;
    v = v * base + digit;
  }
  *value = v;
  return v <= 255;
}

// The four numbers a.b.c.d of a well-formed text, first to last, in the
// 32-bit host-order value a<<24 | b<<16 | c<<8 | d.
bool Convert(const char* text, uint32_t* value) {
  uint32_t v = 0;
  for (int group = 0; group < 4; ++group) {
    unsigned number = 0;
    if (!ReadGroup(text, &number)) return false;
    v = (v << 8) | number;
    if (*text == '.') ++text;
  }
  *value = v;
  return true;
}

// One-bits contiguous from the top (255.255.255.0 yes, 255.0.255.0 no).
bool IsContiguousMask(uint32_t mask) {
  const uint32_t hostBits = ~mask;
  return (hostBits & (hostBits + 1)) == 0;
}

bool ValidateMaskValue(uint32_t mask, uint32_t flags) {
  const unsigned a = mask >> 24, b = (mask >> 16) & 0xFF, c = (mask >> 8) & 0xFF, d = mask & 0xFF;
  if (a != 255) return false;
  const bool classA = flags & IIPAddrValidator::AllowClassA;
  const bool classB = flags & IIPAddrValidator::AllowClassB;
  const bool classC = flags & IIPAddrValidator::AllowClassC;
  if (flags & IIPAddrValidator::StrictHost) {
    if (b == 255 && c == 255 && d == 0 && classC) return true;
    if (b == 255 && c == 0 && d == 0 && classB) return true;
    return b == 0 && c == 0 && d == 0 && classA;
  }
  if (!((b == 255 && c == 255) || classB || classC)) return false;
  if (!(b == 255 || classA || classC)) return false;
  if (d % 2 != 0) return false;
  return IsContiguousMask(mask);
}

bool ValidateAddressValue(uint32_t address, uint32_t flags) {
  const unsigned a = address >> 24, d = address & 0xFF;
  if (a == 0) return false;
  if (a < 128 && !(flags & IIPAddrValidator::AllowClassA)) return false;
  if (a >= 128 && a <= 191 && !(flags & IIPAddrValidator::AllowClassB)) return false;
  if (a >= 192 && a <= 223 && !(flags & IIPAddrValidator::AllowClassC)) return false;
  if (a >= 224 && a <= 239 && !(flags & IIPAddrValidator::AllowClassD)) return false;
  if (a >= 240 && a <= 247 && !(flags & IIPAddrValidator::AllowClassE)) return false;
  if (a >= 248 && !(flags & IIPAddrValidator::AllowHighReserved)) return false;
  if (address == 0xFFFFFFFFu) return false;  // the limited broadcast
  if (a == 127 && !(flags & IIPAddrValidator::AllowLoopback)) return false;
  if ((flags & IIPAddrValidator::StrictHost) && (d == 0 || d == 255)) return false;
  return true;
}

}  // namespace

bool KIPAddrValidator::IsWellFormed(const char* text) { return WellFormed(text); }

bool KIPAddrValidator::ReadAddress(const char* text, uint32_t* value) {
  return WellFormed(text) && Convert(text, value);
}

bool KIPAddrValidator::Validate(const char* text, uint32_t flags) {
  if (!IsWellFormed(text)) return false;
  uint32_t value = 0;
  if (!Convert(text, &value)) return false;
  return (flags & ValidateMask) ? ValidateMaskValue(value, flags) : ValidateAddressValue(value, flags);
}

bool KIPAddrValidator::Normalize(char* text) {
  if (!IsWellFormed(text)) return false;
  // A '0' that starts a group and is followed by another digit of the group
  // goes; one copy pass, the text only shrinks.
  char* out = text;
  bool groupStart = true;
  for (const char* in = text; *in; ++in) {
    if (groupStart && *in == '0' && IsDigit(in[1])) continue;
    groupStart = *in == '.';
    *out++ = *in;
  }
  *out = 0;
  return true;
}

bool KIPAddrValidator::NormalizedCopy(const char* text, std::string* normalized) {
  if (!IsWellFormed(text)) return false;
  std::string copy(text);
  Normalize(&copy[0]);
  copy.resize(std::strlen(copy.c_str()));
  *normalized = std::move(copy);
  return true;
}

void KIPAddrValidator::Release() { delete this; }
