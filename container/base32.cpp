#include "container/base32.h"

#include <cstring>

#include "container/crc.h"
#include "container/fast/kernels.h"
#include "container/sealingconfig.h"

using tallyvar::container::Base32DecodeRuns;
using tallyvar::container::Base32Status;
using tallyvar::container::CheckedBase32DecodedRoom;
using tallyvar::container::CheckedBase32RequiredSize;
using tallyvar::container::DecodeCheckedBase32Into;
using tallyvar::container::Kernels;
using tallyvar::container::kCrc32Polynomial;
using tallyvar::container::kMaxCheckedBase32Bytes;

namespace {

// The CRC-32 framing adds 4 bytes: crc bytes 0 and 2 in front of the payload,
// crc bytes 1 and 3 behind it.
constexpr int kFrameBytes = 4;

// Characters for `bytes` framed bytes: ceil(bytes * 8 / 5).
int64_t CharactersFor(int64_t bytes) { return (bytes * 8 + 4) / 5; }

// The decoder's tables, generated at compile time from the configured
// alphabet. place[k][c] is character c at place k of a run of four: its
// group value v at bits 15 - 5k .. 19 - 5k, so that a run's 20 bits are the
// OR of four look-ups, with no shift; a character outside the alphabet has
// kOutside there instead, which no OR of group values can produce. place[3]
// holds the plain group values.
constexpr uint32_t kOutside = 1u << 31;

struct ReverseAlphabet {
  uint32_t place[4][256];
};

constexpr ReverseAlphabet BuildReverseAlphabet() {
  ReverseAlphabet r{};
  for (auto& place : r.place) {
    for (uint32_t& entry : place) entry = kOutside;
  }
  for (int k = 0; k < 4; ++k) {
    for (uint32_t v = 0; v < 32; ++v)
      r.place[k][static_cast<uint8_t>(sealing::kBase32Alphabet[v])] = v << (15 - 5 * k);
  }
  return r;
}

constexpr ReverseAlphabet kReverse = BuildReverseAlphabet();

// The 20 bits of the four characters at p, kOutside set when any lies
// outside the alphabet.
uint32_t DecodeRun(const char* p) {
  return kReverse.place[0][static_cast<uint8_t>(p[0])] |
         kReverse.place[1][static_cast<uint8_t>(p[1])] |
         kReverse.place[2][static_cast<uint8_t>(p[2])] |
         kReverse.place[3][static_cast<uint8_t>(p[3])];
}

bool InAlphabet(char c) { return kReverse.place[3][static_cast<uint8_t>(c)] != kOutside; }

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

int tallyvar::container::CheckedBase32RequiredSize(int length) {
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

Base32Status tallyvar::container::DecodeCheckedBase32(const char* text, size_t length,
                                                      std::vector<uint8_t>* data) {
  uint32_t crc;
  return DecodeCheckedBase32(text, length, data, &crc);
}

namespace {

// Whether `length` characters carry a whole number of bytes, at least the
// framing's, with *framedLength that number. Whole bytes only: c characters
// carry floor(5c / 8) bytes, and exactly the counts ceil(8n / 5) occur. The
// cap keeps every size within int.
bool CountIsWhole(size_t length, int64_t* framedLength) {
  const bool countFits =
      length <= static_cast<size_t>(CharactersFor(int64_t{kMaxCheckedBase32Bytes} + kFrameBytes));
  *framedLength = countFits ? static_cast<int64_t>(length) * 5 / 8 : 0;
  return countFits && *framedLength >= kFrameBytes &&
         CharactersFor(*framedLength) == static_cast<int64_t>(length);
}

// kOk with *framedLength for a whole count; otherwise that count's status:
// kBadCharacter when a character lies outside the alphabet, else kBadLength.
Base32Status CheckCount(const char* text, size_t length, int64_t* framedLength) {
  if (CountIsWhole(length, framedLength)) return Base32Status::kOk;
  for (size_t i = 0; i < length; ++i) {
    if (!InAlphabet(text[i])) return Base32Status::kBadCharacter;
  }
  return Base32Status::kBadLength;
}

// Decodes a text of a valid count into framed[0 .. framedLength - 1] and
// checks its fill bits and framing CRC; *crc = the payload's CRC-32.
Base32Status DecodeFramed(const char* text, size_t length, int64_t framedLength, uint8_t* framed,
                          uint32_t* crc) {
  // One pass: the characters are decoded into the framed block; a
  // character outside the alphabet shows as kOutside in its run and ends
  // the pass at once (an exit that also keeps compilers from turning the
  // loop into vector code, which emulates the look-ups slowly).
  uint8_t* out = framed;
  uint32_t outside = 0;
  // Whole groups of 8 characters give 5 bytes each (32 characters a step
  // where a kernel runs); the rest bit by bit.
  size_t i = 0;
  if (const Base32DecodeRuns decodeRuns = Kernels().base32DecodeRuns) {
    i = decodeRuns(text, length, out, static_cast<size_t>(framedLength));
    out += i / 8 * 5;
  }
  for (; i + 8 <= length; i += 8, out += 5) {
    const uint32_t first = DecodeRun(text + i), second = DecodeRun(text + i + 4);
    if ((first | second) & kOutside) {
      outside = kOutside;
      break;
    }
    const uint32_t high = first << 12 | second >> 8;  // the group's first 32 bits
    out[0] = static_cast<uint8_t>(high >> 24);
    out[1] = static_cast<uint8_t>(high >> 16);
    out[2] = static_cast<uint8_t>(high >> 8);
    out[3] = static_cast<uint8_t>(high);
    out[4] = static_cast<uint8_t>(second);
  }
  uint32_t bits = 0;
  int waiting = 0;
  for (; i < length && outside == 0; ++i) {
    const uint32_t value = kReverse.place[3][static_cast<uint8_t>(text[i])];
    outside = value & kOutside;
    bits = (bits << 5) | (value & 31u);
    waiting += 5;
    if (waiting >= 8) {
      waiting -= 8;
      *out++ = static_cast<uint8_t>(bits >> waiting);
      bits &= (1u << waiting) - 1u;
    }
  }
  if (outside != 0) return Base32Status::kBadCharacter;
  // The characters left over after the last whole byte are its fill bits.
  if (waiting > 0 && (bits & ((1u << waiting) - 1u)) != 0) return Base32Status::kNonZeroFill;

  const int payload = static_cast<int>(framedLength) - kFrameBytes;
  const uint32_t stored = uint32_t{framed[0]} | uint32_t{framed[payload + 2]} << 8 |
                          uint32_t{framed[1]} << 16 | uint32_t{framed[payload + 3]} << 24;
  *crc = Crc32(framed + 2, payload, kCrc32Polynomial, 0);
  if (*crc != stored) return Base32Status::kCrcMismatch;
  return Base32Status::kOk;
}

}  // namespace

size_t tallyvar::container::CheckedBase32DecodedRoom(size_t length) {
  int64_t framedLength = 0;
  return CountIsWhole(length, &framedLength) ? static_cast<size_t>(framedLength) : 0;
}

Base32Status tallyvar::container::DecodeCheckedBase32(const char* text, size_t length,
                                                      std::vector<uint8_t>* data, uint32_t* crc) {
  if (data == nullptr) return Base32Status::kInvalidArgument;
  data->clear();
  if (crc == nullptr || (text == nullptr && length != 0)) return Base32Status::kInvalidArgument;
  // Room only for a whole count (none otherwise); the payload is cut to size.
  data->resize(CheckedBase32DecodedRoom(length));
  size_t payload = 0;
  const Base32Status status =
      DecodeCheckedBase32Into(text, length, data->data(), data->size(), &payload, crc);
  data->resize(payload);
  return status;
}

Base32Status tallyvar::container::DecodeCheckedBase32Into(const char* text, size_t length,
                                                          uint8_t* out, size_t room,
                                                          size_t* payloadLength, uint32_t* crc) {
  if (payloadLength == nullptr) return Base32Status::kInvalidArgument;
  *payloadLength = 0;
  if (crc == nullptr || (text == nullptr && length != 0)) return Base32Status::kInvalidArgument;
  int64_t framedLength = 0;
  Base32Status status = CheckCount(text, length, &framedLength);
  if (status != Base32Status::kOk) return status;
  if (out == nullptr || room < static_cast<size_t>(framedLength))
    return Base32Status::kInvalidArgument;
  status = DecodeFramed(text, length, framedLength, out, crc);
  if (status != Base32Status::kOk) return status;
  const auto payload = static_cast<size_t>(framedLength - kFrameBytes);
  std::memmove(out, out + 2, payload);
  *payloadLength = payload;
  return Base32Status::kOk;
}

const char* tallyvar::container::Base32StatusText(Base32Status status) {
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
