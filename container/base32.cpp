#include "container/base32.h"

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

// The framed block (crc bytes 0 and 2, the input, crc bytes 1 and 3) read
// in place: the input is not copied into a framed array.
class FramedBlock {
 public:
  FramedBlock(const uint8_t* data, int length, uint32_t crc)
      : data_(data),
        length_(length),
        head_{static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 16)},
        tail_{static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc >> 24)} {}

  int Size() const { return length_ + kFrameBytes; }

  uint8_t operator[](int j) const {
    if (j < 2) return head_[j];
    if (j < length_ + 2) return data_[j - 2];
    return tail_[j - length_ - 2];
  }

  // Bytes j .. j + 4 as a 40-bit big-endian number; j + 5 <= Size().
  uint64_t Group40(int j) const {
    if (j >= 2 && j + 5 <= length_ + 2) {  // all five inside the input
      const uint8_t* p = data_ + (j - 2);
      return uint64_t{p[0]} << 32 | uint64_t{p[1]} << 24 | uint64_t{p[2]} << 16 |
             uint64_t{p[3]} << 8 | uint64_t{p[4]};
    }
    uint64_t value = 0;
    for (int k = 0; k < 5; ++k) value = value << 8 | (*this)[j + k];
    return value;
  }

 private:
  const uint8_t* data_;
  int length_;
  uint8_t head_[2];
  uint8_t tail_[2];
};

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

  const FramedBlock framed(data, length, Crc32(data, length, kCrc32Polynomial, 0));
  const char* const alphabet = sealing::kBase32Alphabet;
  const int framedLength = framed.Size();

  // Five bytes are exactly eight groups.
  int count = 0;
  int i = 0;
  for (; i + 5 <= framedLength; i += 5) {
    const uint64_t groups = framed.Group40(i);
    for (int shift = 35; shift >= 0; shift -= 5) out[count++] = alphabet[(groups >> shift) & 31u];
  }
  // The last 0..4 bytes: bits enter `bits` from the top of each byte and a
  // group leaves as soon as five are waiting; the 1..4 bits left at the end
  // become the high bits of one more group.
  uint32_t bits = 0;
  int waiting = 0;
  for (; i < framedLength; ++i) {
    bits = (bits << 8) | framed[i];
    waiting += 8;
    while (waiting >= 5) {
      waiting -= 5;
      out[count++] = alphabet[(bits >> waiting) & 31u];
    }
    bits &= (1u << waiting) - 1u;
  }
  if (waiting > 0) out[count++] = alphabet[(bits << (5 - waiting)) & 31u];
  out[count] = '\0';
  *outSize = count;
  return true;
}

Base32Status DecodeCheckedBase32(const char* text, size_t length, std::vector<uint8_t>* data) {
  uint32_t crc;
  return DecodeCheckedBase32(text, length, data, &crc);
}

Base32Status DecodeCheckedBase32(const char* text, size_t length, std::vector<uint8_t>* data,
                                 uint32_t* crc) {
  if (data == nullptr) return Base32Status::kInvalidArgument;
  data->clear();
  if (crc == nullptr || (text == nullptr && length != 0)) return Base32Status::kInvalidArgument;
  const ReverseAlphabet& reverse = Reverse();

  // Whole bytes only: c characters carry floor(5c / 8) bytes, and exactly
  // the counts ceil(8n / 5) occur. The cap keeps every size within int.
  const bool countFits =
      length <= static_cast<size_t>(CharactersFor(int64_t{kMaxCheckedBase32Bytes} + kFrameBytes));
  const int64_t framedLength = countFits ? static_cast<int64_t>(length) * 5 / 8 : 0;
  if (!countFits || framedLength < kFrameBytes ||
      CharactersFor(framedLength) != static_cast<int64_t>(length)) {
    for (size_t i = 0; i < length; ++i) {
      if (reverse[text[i]] < 0) return Base32Status::kBadCharacter;
    }
    return Base32Status::kBadLength;
  }

  // One pass: the characters are decoded into the framed block in *data
  // while their values are ORed together; a character outside the alphabet
  // (-1) shows in the sign of the result, checked before anything else.
  std::vector<uint8_t>& framed = *data;
  framed.resize(static_cast<size_t>(framedLength));
  uint8_t* out = framed.data();
  int invalid = 0;
  // Whole groups of 8 characters give 5 bytes each; the rest bit by bit.
  size_t i = 0;
  for (; i + 8 <= length; i += 8, out += 5) {
    uint64_t group = 0;
    for (size_t k = 0; k < 8; ++k) {
      const int value = reverse[text[i + k]];
      invalid |= value;
      group = group << 5 | static_cast<uint64_t>(static_cast<uint32_t>(value) & 31u);
    }
    for (size_t k = 0; k < 5; ++k) out[k] = static_cast<uint8_t>(group >> (32 - 8 * k));
  }
  uint32_t bits = 0;
  int waiting = 0, last = 0;
  for (; i < length; ++i) {
    last = reverse[text[i]];
    invalid |= last;
    bits = (bits << 5) | (static_cast<uint32_t>(last) & 31u);
    waiting += 5;
    if (waiting >= 8) {
      waiting -= 8;
      *out++ = static_cast<uint8_t>(bits >> waiting);
      bits &= (1u << waiting) - 1u;
    }
  }
  if (invalid < 0) {
    framed.clear();
    return Base32Status::kBadCharacter;
  }
  // The characters left over after the last whole byte are its fill bits.
  if (waiting > 0 && (bits & ((1u << waiting) - 1u)) != 0) {
    framed.clear();
    return Base32Status::kNonZeroFill;
  }

  const int payload = static_cast<int>(framedLength) - kFrameBytes;
  const uint32_t stored = uint32_t{framed[0]} | uint32_t{framed[payload + 2]} << 8 |
                          uint32_t{framed[1]} << 16 | uint32_t{framed[payload + 3]} << 24;
  *crc = Crc32(framed.data() + 2, payload, kCrc32Polynomial, 0);
  if (*crc != stored) {
    framed.clear();
    return Base32Status::kCrcMismatch;
  }
  // The payload moves to the front, in place.
  framed.erase(framed.begin(), framed.begin() + 2);
  framed.resize(static_cast<size_t>(payload));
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
