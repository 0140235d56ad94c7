#include "register/activationcode.h"

#include <cstdint>

#include "licence/cryptoprimitives.h"
#include "licence/hex.h"

using namespace tallyvar::licence;

namespace {

constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr size_t kRandomCharacters = kActivationCodeCharacters - 1;
// Longer than this (white space and hyphens included) is no code.
constexpr size_t kLongestTyped = 4 * kActivationCodeCharacters;

// The value of a typed character, or -1. Either case; I and L are 1, O is 0.
int ValueOf(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c == 'I' || c == 'L') return 1;
  if (c == 'O') return 0;
  for (int v = 0; v < 32; ++v)
    if (kAlphabet[v] == c) return v;
  return -1;
}

// Times the primitive element x of GF(2^5) modulo x^5 + x^2 + 1.
uint8_t TimesX(uint8_t v) {
  v = static_cast<uint8_t>(v << 1);
  return v & 0x20 ? static_cast<uint8_t>(v ^ 0x25) : v;
}

// The weighted sum of the characters' values (Horner's rule: the first
// character has the highest power).
uint8_t WeightedSum(const std::string& canonical, size_t count) {
  uint8_t sum = 0;
  for (size_t i = 0; i < count; ++i) sum = TimesX(sum) ^ static_cast<uint8_t>(ValueOf(canonical[i]));
  return sum;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

const char* CodeReadText(CodeReadCode code) {
  switch (code) {
    case CodeReadCode::kRead: return "the code is well formed";
    case CodeReadCode::kEmpty: return "no activation code was given";
    case CodeReadCode::kBadCharacter:
      return "the activation code holds a character no code has (codes use 0-9 and A-Z without U, "
             "in groups joined by single hyphens)";
    case CodeReadCode::kWrongLength: return "an activation code has 24 characters (six groups of four)";
    case CodeReadCode::kCheckFailed:
      return "the activation code's check character does not fit: a character was mistyped or two swapped";
  }
  return "the activation code cannot be read";
}

CodeReadCode ReadActivationCode(std::string_view typed, std::string* canonical) {
  canonical->clear();
  if (typed.size() > kLongestTyped) return CodeReadCode::kWrongLength;
  size_t begin = 0, end = typed.size();
  while (begin < end && IsSpace(typed[begin])) ++begin;
  while (end > begin && IsSpace(typed[end - 1])) --end;
  if (begin == end) return CodeReadCode::kEmpty;
  std::string code;
  for (size_t i = begin; i < end; ++i) {
    const char c = typed[i];
    if (c == '-') {
      // Only between two characters, one at a time.
      if (i == begin || i + 1 == end || typed[i - 1] == '-') return CodeReadCode::kBadCharacter;
      continue;
    }
    const int v = ValueOf(c);
    if (v < 0) return CodeReadCode::kBadCharacter;
    code += kAlphabet[v];
  }
  if (code.size() != kActivationCodeCharacters) return CodeReadCode::kWrongLength;
  if (WeightedSum(code, code.size()) != 0) return CodeReadCode::kCheckFailed;
  *canonical = code;
  return CodeReadCode::kRead;
}

std::string NewActivationCode() {
  uint8_t random[kRandomCharacters];
  if (!crypto::RandomBytes(random, sizeof random)) return std::string();
  std::string code;
  for (uint8_t byte : random) code += kAlphabet[byte & 31];  // 5 of each byte's 8 bits
  code += kAlphabet[TimesX(WeightedSum(code, code.size()))];
  crypto::Cleanse(random, sizeof random);
  return code;
}

std::string GroupedActivationCode(const std::string& canonical) {
  std::string grouped;
  for (size_t i = 0; i < canonical.size(); ++i) {
    if (i && i % kActivationCodeGroup == 0) grouped += '-';
    grouped += canonical[i];
  }
  return grouped;
}

std::string ActivationCodeDigest(const std::string& canonical) {
  uint8_t digest[crypto::kSha256Bytes];
  if (!crypto::Sha256({canonical}, digest)) return std::string();
  return ToHex(digest, sizeof digest);
}
