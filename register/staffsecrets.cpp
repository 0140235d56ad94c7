#include "register/staffsecrets.h"

#include "licence/cryptoprimitives.h"

using namespace tallyvar::licence;

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int ValueOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

}  // namespace

std::string Base64Url(const uint8_t* bytes, size_t count) {
  std::string text;
  text.reserve((count * 4 + 2) / 3);
  uint32_t bits = 0;
  int held = 0;
  for (size_t i = 0; i < count; ++i) {
    bits = (bits << 8) | bytes[i];
    held += 8;
    while (held >= 6) {
      held -= 6;
      text += kAlphabet[(bits >> held) & 63];
    }
  }
  if (held > 0) text += kAlphabet[(bits << (6 - held)) & 63];
  return text;
}

bool IsStaffSecretText(std::string_view text) {
  if (text.size() != kStaffSecretCharacters) return false;
  for (char c : text)
    if (ValueOf(c) < 0) return false;
  // 32 bytes are 256 bits; 43 characters hold 258: the last one's low two
  // bits are padding, zero in the one form.
  return (ValueOf(text.back()) & 3) == 0;
}

bool IsStaffTokenText(std::string_view text) {
  return text.size() == kStaffTokenPrefix.size() + kStaffSecretCharacters &&
         text.substr(0, kStaffTokenPrefix.size()) == kStaffTokenPrefix &&
         IsStaffSecretText(text.substr(kStaffTokenPrefix.size()));
}

std::string NewStaffSecret() {
  uint8_t bytes[kStaffSecretBytes];
  if (!crypto::RandomBytes(bytes, sizeof bytes)) return std::string();
  std::string text = Base64Url(bytes, sizeof bytes);
  crypto::Cleanse(bytes, sizeof bytes);
  return text;
}
