#include "container/base32.h"

#include <cstring>
#include <memory>

#include "container/crc.h"
#include "container/sealingconfig.h"

namespace {

// The CRC-32 framing adds 4 bytes: crc bytes 0 and 2 in front of the payload,
// crc bytes 1 and 3 behind it.
constexpr int kFrameBytes = 4;

// Characters for `bytes` framed bytes: ceil(bytes * 8 / 5).
int64_t CharactersFor(int64_t bytes) { return (bytes * 8 + 4) / 5; }

// Group value of every character, -1 outside the alphabet; built once from
// the configured alphabet.
class ReverseAlphabet {
 public:
  ReverseAlphabet() {
    for (int& v : value_) v = -1;
    for (int i = 0; i < 32; ++i) value_[static_cast<uint8_t>(sealing::kBase32Alphabet[i])] = i;
  }
  int operator[](char c) const { return value_[static_cast<uint8_t>(c)]; }

 private:
  int value_[256];
};

const ReverseAlphabet& Reverse() {
  static const ReverseAlphabet reverse;
  return reverse;
}

void PutCrcFraming(uint32_t crc, uint8_t* framed, int length) {
  framed[0] = static_cast<uint8_t>(crc);
  framed[1] = static_cast<uint8_t>(crc >> 16);
  framed[length + 2] = static_cast<uint8_t>(crc >> 8);
  framed[length + 3] = static_cast<uint8_t>(crc >> 24);
}

}  // namespace

int CheckedBase32RequiredSize(int length) {
  if (length < 0 || length > kMaxCheckedBase32Bytes) return 0;
  return (length + kFrameBytes) * 8 / 5 + 2;
}

bool EncodeCheckedBase32(const uint8_t* data, int length, char* out, int* outSize) {
  if (outSize == nullptr) return false;
  const int required = CheckedBase32RequiredSize(length);
  if (data == nullptr || out == nullptr || required == 0) {
    *outSize = 0;
    return false;
  }
  if (*outSize < required) {
    *outSize = required;
    return false;
  }

  const int framedLength = length + kFrameBytes;
  std::unique_ptr<uint8_t[]> framed(new uint8_t[framedLength]);
  std::memcpy(framed.get() + 2, data, static_cast<size_t>(length));
  PutCrcFraming(Crc32(data, length, kCrc32Polynomial, 0), framed.get(), length);

  // Bits enter `bits` from the top of each byte; a group leaves as soon as
  // five are waiting. At the end the 1..4 bits left become the high bits of
  // one more group.
  int count = 0;
  uint32_t bits = 0;
  int waiting = 0;
  for (int i = 0; i < framedLength; ++i) {
    bits = (bits << 8) | framed[i];
    waiting += 8;
    while (waiting >= 5) {
      waiting -= 5;
      out[count++] = sealing::kBase32Alphabet[(bits >> waiting) & 31u];
    }
    bits &= (1u << waiting) - 1u;
  }
  if (waiting > 0) out[count++] = sealing::kBase32Alphabet[(bits << (5 - waiting)) & 31u];
  out[count] = '\0';
  *outSize = count;
  return true;
}

Base32Status DecodeCheckedBase32(const char* text, size_t length, std::vector<uint8_t>* data) {
  if (data == nullptr) return Base32Status::kInvalidArgument;
  data->clear();
  if (text == nullptr && length != 0) return Base32Status::kInvalidArgument;

  const ReverseAlphabet& reverse = Reverse();
  for (size_t i = 0; i < length; ++i) {
    if (reverse[text[i]] < 0) return Base32Status::kBadCharacter;
  }

  // Whole bytes only: c characters carry floor(5c / 8) bytes, and exactly
  // the counts ceil(8n / 5) occur. The cap keeps every size within int.
  if (length > static_cast<size_t>(CharactersFor(int64_t{kMaxCheckedBase32Bytes} + kFrameBytes))) {
    return Base32Status::kBadLength;
  }
  const int64_t framedLength = static_cast<int64_t>(length) * 5 / 8;
  if (framedLength < kFrameBytes || CharactersFor(framedLength) != static_cast<int64_t>(length)) {
    return Base32Status::kBadLength;
  }
  const int fillBits = static_cast<int>(static_cast<int64_t>(length) * 5 - framedLength * 8);
  if ((reverse[text[length - 1]] & ((1 << fillBits) - 1)) != 0) return Base32Status::kNonZeroFill;

  std::vector<uint8_t> framed(static_cast<size_t>(framedLength));
  uint32_t bits = 0;
  int waiting = 0;
  size_t n = 0;
  for (size_t i = 0; i < length; ++i) {
    bits = (bits << 5) | static_cast<uint32_t>(reverse[text[i]]);
    waiting += 5;
    if (waiting >= 8) {
      waiting -= 8;
      framed[n++] = static_cast<uint8_t>(bits >> waiting);
      bits &= (1u << waiting) - 1u;
    }
  }

  const int payload = static_cast<int>(framedLength) - kFrameBytes;
  const uint32_t stored = uint32_t{framed[0]} | uint32_t{framed[payload + 2]} << 8 |
                          uint32_t{framed[1]} << 16 | uint32_t{framed[payload + 3]} << 24;
  if (Crc32(framed.data() + 2, payload, kCrc32Polynomial, 0) != stored) {
    return Base32Status::kCrcMismatch;
  }
  data->assign(framed.begin() + 2, framed.begin() + 2 + payload);
  return Base32Status::kOk;
}

const char* Base32StatusText(Base32Status status) {
  switch (status) {
    case Base32Status::kOk: return "ok";
    case Base32Status::kBadCharacter: return "character outside the alphabet";
    case Base32Status::kBadLength: return "character count of no whole number of bytes";
    case Base32Status::kNonZeroFill: return "non-zero fill bits";
    case Base32Status::kCrcMismatch: return "framing CRC mismatch";
    case Base32Status::kInvalidArgument: return "invalid argument";
  }
  return "unknown";
}
