#include "register/storedtext.h"

#include <cstdint>

#include "collector/ktallyvar.h"
#include "licence/cryptoprimitives.h"
#include "licence/hex.h"
#include "register/schema.h"

namespace {

// The length of the well-formed UTF-8 sequence at text[at], or 0 when the
// byte there starts none (the table of well-formed sequences of Unicode's
// chapter 3, which PostgreSQL follows).
size_t SequenceAt(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[at + i]); };
  const size_t left = text.size() - at;
  const uint8_t lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length;
  uint8_t low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong form
    if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong form
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (left < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower case is no stored form
}

}  // namespace

std::string StoredText(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (size_t at = 0; at < bytes.size();) {
    const char c = bytes[at];
    if (c == '\\') {
      out += "\\\\";
      ++at;
      continue;
    }
    const size_t length = c == '\0' ? 0 : SequenceAt(bytes, at);
    if (length == 0) {
      const auto b = static_cast<uint8_t>(c);
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
      ++at;
      continue;
    }
    out.append(bytes, at, length);
    at += length;
  }
  return out;
}

bool ReadStoredText(std::string_view stored, std::string* bytes) {
  bytes->clear();
  bytes->reserve(stored.size());
  for (size_t at = 0; at < stored.size();) {
    if (stored[at] != '\\') {
      *bytes += stored[at++];
      continue;
    }
    if (at + 1 < stored.size() && stored[at + 1] == '\\') {
      *bytes += '\\';
      at += 2;
      continue;
    }
    if (at + 4 > stored.size() || stored[at + 1] != 'x') return false;
    const int high = HexDigit(stored[at + 2]), low = HexDigit(stored[at + 3]);
    if (high < 0 || low < 0) return false;
    *bytes += static_cast<char>(high * 16 + low);
    at += 4;
  }
  // Only the one form: an escape of a byte kept as it is, or a byte that
  // should have been escaped, is no text the register wrote.
  return StoredText(*bytes) == stored;
}

std::string TextDigest(std::string_view bytes) {
  uint8_t digest[tallyvar::licence::crypto::kSha256Bytes];
  if (!tallyvar::licence::crypto::Sha256({bytes}, digest)) throw RegisterUnusable("a digest could not be made");
  return tallyvar::licence::ToHex(digest, sizeof digest);
}

std::string FactsDigest(const std::vector<StoredFact>& facts, const std::optional<std::string>& productKeyDigest) {
  std::string all;
  for (const StoredFact& fact : facts) {
    all += std::to_string(fact.position) + ' ' + std::to_string(fact.name.size()) + ' ' + fact.name + ' ' +
           std::to_string(fact.value.size()) + ' ' + fact.value + '\n';
  }
  all += productKeyDigest ? "key " + *productKeyDigest : std::string("no key");
  return TextDigest(all);
}

std::optional<std::string> RequestIdDigest(const std::string* fpguid) {
  if (fpguid == nullptr || *fpguid == KTallyvar::kNotAvailable) return std::nullopt;
  return TextDigest(*fpguid);
}
