#include "container/base32.h"
#include "container/testing/test_bytes.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "container/crc.h"
#include "container/fast/kernels.h"
#include "container/sealingconfig.h"

using tallyvar::container::Base32Status;
using tallyvar::container::Base32StatusText;
using tallyvar::container::CheckedBase32DecodedRoom;
using tallyvar::container::CheckedBase32RequiredSize;
using tallyvar::container::DecodeCheckedBase32;
using tallyvar::container::DecodeCheckedBase32Into;
using tallyvar::container::kCrc32Polynomial;
using tallyvar::container::Kernels;
using tallyvar::container::KernelsLimitedTo;
using tallyvar::container::kMaxCheckedBase32Bytes;

namespace {

using test_bytes::Bytes;
using test_bytes::Noise;
const char* const kAlphabet = sealing::kBase32Alphabet;

std::string Encode(const Bytes& data) {
  int size = CheckedBase32RequiredSize(static_cast<int>(data.size()));
  std::string out(static_cast<size_t>(size), '\x7F');
  const uint8_t dummy = 0;
  EXPECT_TRUE(EncodeCheckedBase32(data.empty() ? &dummy : data.data(), static_cast<int>(data.size()),
                                  &out[0], &size));
  EXPECT_EQ(out[static_cast<size_t>(size)], '\0');
  out.resize(static_cast<size_t>(size));
  return out;
}

Base32Status Decode(const std::string& text, Bytes* data) {
  return DecodeCheckedBase32(text.data(), text.size(), data);
}

// The framing and bit order written out the slow way: the framed block as a
// string of '0'/'1', most significant bit first, cut into fives, the last
// padded with '0'.
std::string SlowEncode(const Bytes& data) {
  const uint32_t crc = Crc32(data.data(), static_cast<int>(data.size()), kCrc32Polynomial, 0);
  Bytes framed = {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 16)};
  framed.insert(framed.end(), data.begin(), data.end());
  framed.push_back(static_cast<uint8_t>(crc >> 8));
  framed.push_back(static_cast<uint8_t>(crc >> 24));
  std::string bits;
  for (uint8_t b : framed) {
    for (int k = 7; k >= 0; --k) bits += ((b >> k) & 1) ? '1' : '0';
  }
  while (bits.size() % 5 != 0) bits += '0';
  std::string text;
  for (size_t i = 0; i < bits.size(); i += 5) text += kAlphabet[std::stoi(bits.substr(i, 5), nullptr, 2)];
  return text;
}

// A character outside the configured alphabet: one of the four unused
// upper-case letters.
char UnusedLetter() {
  for (char c = 'A'; c <= 'Z'; ++c) {
    if (std::strchr(kAlphabet, c) == nullptr) return c;
  }
  ADD_FAILURE() << "the alphabet uses every letter";
  return '?';
}

TEST(Base32Test, ConfiguredAlphabetIsUsable) {
  ASSERT_EQ(std::strlen(kAlphabet), 32u);
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(std::strchr(kAlphabet, kAlphabet[i]), kAlphabet + i) << "repeated " << kAlphabet[i];
  }
}

TEST(Base32Test, SizesAndFraming) {
  struct Case {
    int length;
    int characters;
    int required;
  } cases[] = {
      {0, 7, 8},     // the 4 CRC bytes alone: 32 bits
      {1, 8, 10},    // 40 bits, no fill
      {2, 10, 11},   // 48 bits, the last group has 2 fill bits
      {16, 32, 34},  // 160 bits
      {17, 34, 35},
  };
  for (const Case& c : cases) {
    const Bytes data = Noise(static_cast<size_t>(c.length), static_cast<uint32_t>(c.length));
    EXPECT_EQ(CheckedBase32RequiredSize(c.length), c.required) << "length " << c.length;
    const std::string text = Encode(data);
    EXPECT_EQ(static_cast<int>(text.size()), c.characters) << "length " << c.length;
    EXPECT_EQ(text, SlowEncode(data)) << "length " << c.length;
  }
  // CRC-32 of nothing is 0: seven times the character of value 0.
  EXPECT_EQ(Encode({}), std::string(7, kAlphabet[0]));
}

TEST(Base32Test, OutputOneBelowRequiredSizeIsRefused) {
  const Bytes data = Noise(16, 1);
  char out[64];
  std::memset(out, '#', sizeof out);
  int size = 33;
  EXPECT_FALSE(EncodeCheckedBase32(data.data(), 16, out, &size));
  EXPECT_EQ(size, 34) << "reports the required size";
  EXPECT_EQ(out[0], '#') << "writes nothing";
  EXPECT_TRUE(EncodeCheckedBase32(data.data(), 16, out, &size));
  EXPECT_EQ(size, 32);
  EXPECT_EQ(out[32], '\0');
}

// The required size (length + 4) * 8 / 5 + 2 overflows int beyond about
// 268 million bytes; a negative "required size" would pass the check and the
// encoder would write far past out. Such lengths are refused before any
// byte is read.
TEST(Base32Test, BadArgumentsAndOversizedLengthsAreRefused) {
  const uint8_t data[4] = {1, 2, 3, 4};
  char out[16];
  struct Case {
    const char* name;
    const uint8_t* data;
    int length;
    char* out;
  } cases[] = {
      {"null data", nullptr, 4, out},
      {"null out", data, 4, nullptr},
      {"negative length", data, -1, out},
      {"length above the maximum", data, kMaxCheckedBase32Bytes + 1, out},
      {"length whose bit count overflows int", data, INT_MAX - 3, out},
  };
  for (const Case& c : cases) {
    std::memset(out, '#', sizeof out);
    int size = static_cast<int>(sizeof out);
    EXPECT_FALSE(EncodeCheckedBase32(c.data, c.length, c.out, &size)) << c.name;
    EXPECT_EQ(size, 0) << c.name;
    EXPECT_EQ(out[0], '#') << c.name;
  }
  EXPECT_FALSE(EncodeCheckedBase32(data, 4, out, nullptr));
  EXPECT_GT(CheckedBase32RequiredSize(kMaxCheckedBase32Bytes), 0);
  EXPECT_EQ(CheckedBase32RequiredSize(kMaxCheckedBase32Bytes + 1), 0);
}

// Five framed bytes go out as eight characters at a time; the CRC bytes at
// both ends fall into those groups or into the bit-by-bit remainder
// depending on the length, so every short length is compared with the
// slow definition.
TEST(Base32Test, MatchesTheBitwiseDefinitionAtEveryLength) {
  for (size_t n = 0; n <= 45; ++n) {
    const Bytes data = Noise(n, static_cast<uint32_t>(3 * n + 7));
    EXPECT_EQ(Encode(data), SlowEncode(data)) << "length " << n;
  }
}

TEST(Base32Test, RoundTripsEveryLength) {
  for (size_t n = 0; n <= 80; ++n) {
    const Bytes data = Noise(n, static_cast<uint32_t>(n + 1000));
    Bytes back = {0xEE};
    const std::string text = Encode(data);
    uint32_t crc = 0;
    ASSERT_EQ(DecodeCheckedBase32(text.data(), text.size(), &back, &crc), Base32Status::kOk)
        << "length " << n;
    EXPECT_EQ(back, data) << "length " << n;
    EXPECT_EQ(crc, Crc32(data.data(), static_cast<int>(n), kCrc32Polynomial, 0))
        << "the framing CRC handed back, length " << n;
  }
}

TEST(Base32Test, MalformedTextsFailWithTheirOwnStatus) {
  const std::string good = Encode(Noise(16, 2));  // 32 characters, no fill bits
  const std::string padded = Encode(Noise(2, 3));  // 10 characters, 2 fill bits
  const int lastValue = static_cast<int>(std::strchr(kAlphabet, padded.back()) - kAlphabet);
  std::string badFill = padded;
  badFill.back() = kAlphabet[lastValue | 1];
  std::string badCrc = good;
  badCrc[10] = badCrc[10] == kAlphabet[0] ? kAlphabet[1] : kAlphabet[0];
  std::string lowerCase = good;
  for (char& c : lowerCase) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
      break;
    }
  }

  struct Case {
    const char* name;
    std::string text;
    Base32Status expected;
  } cases[] = {
      {"unused letter", good.substr(0, 5) + UnusedLetter() + good.substr(6), Base32Status::kBadCharacter},
      {"lower-case letter", lowerCase, Base32Status::kBadCharacter},
      {"embedded NUL", good.substr(0, 31) + std::string(1, '\0'), Base32Status::kBadCharacter},
      {"byte above 127", good.substr(0, 31) + "\xC3", Base32Status::kBadCharacter},
      {"trailing space", good + " ", Base32Status::kBadCharacter},
      {"empty", "", Base32Status::kBadLength},
      {"two characters short", good.substr(0, 30), Base32Status::kBadLength},
      {"one character long", good + kAlphabet[0], Base32Status::kBadLength},
      {"count 3", good.substr(0, 3), Base32Status::kBadLength},
      {"fewer bytes than the framing", std::string(5, kAlphabet[0]), Base32Status::kBadLength},
      {"non-zero fill bits", badFill, Base32Status::kNonZeroFill},
      {"CRC mismatch", badCrc, Base32Status::kCrcMismatch},
  };
  for (const Case& c : cases) {
    Bytes data = {0xEE};
    EXPECT_EQ(Decode(c.text, &data), c.expected)
        << c.name << ": \"" << c.text << "\" gave " << Base32StatusText(Decode(c.text, &data));
    EXPECT_TRUE(data.empty()) << c.name;
  }
  // Every character count from 0 to 40: whole numbers of bytes of at least
  // the 4 framing bytes are exactly the counts 7, 8, 10, 12, 13, 15, ...
  for (size_t count = 0; count <= 40; ++count) {
    const size_t bytes = count * 5 / 8;
    const bool whole = bytes >= 4 && (bytes * 8 + 4) / 5 == count;
    Bytes data;
    const Base32Status status = Decode(std::string(count, kAlphabet[0]), &data);
    if (whole) {
      EXPECT_NE(status, Base32Status::kBadLength) << "count " << count;
    } else {
      EXPECT_EQ(status, Base32Status::kBadLength) << "count " << count;
    }
  }
}

TEST(Base32Test, NullArguments) {
  Bytes data;
  EXPECT_EQ(DecodeCheckedBase32(nullptr, 8, &data), Base32Status::kInvalidArgument);
  EXPECT_EQ(DecodeCheckedBase32("0000000", 7, nullptr), Base32Status::kInvalidArgument);
  EXPECT_EQ(DecodeCheckedBase32(nullptr, 0, &data), Base32Status::kBadLength);
  const std::string good = Encode(Noise(3, 4));
  data = {1};
  EXPECT_EQ(DecodeCheckedBase32(good.data(), good.size(), &data, nullptr),
            Base32Status::kInvalidArgument);
  EXPECT_TRUE(data.empty());
}

// Each character carries 5 bits of the framed block; replacing it flips 1 to
// 5 adjacent bits, which the CRC-32 (or, in the last character, the fill
// check) must catch whichever bytes they fall in: CRC bytes, payload, or a
// boundary between them.
TEST(Base32Test, EverySingleCharacterChangeIsDetected) {
  for (size_t n : {0u, 1u, 2u, 7u, 16u, 33u}) {
    const std::string text = Encode(Noise(n, static_cast<uint32_t>(n + 7)));
    for (size_t i = 0; i < text.size(); ++i) {
      for (int v = 0; v < 32; ++v) {
        if (kAlphabet[v] == text[i]) continue;
        std::string changed = text;
        changed[i] = kAlphabet[v];
        Bytes data;
        const Base32Status status = Decode(changed, &data);
        EXPECT_TRUE(status == Base32Status::kCrcMismatch || status == Base32Status::kNonZeroFill)
            << "length " << n << " position " << i << " -> " << kAlphabet[v] << ": "
            << Base32StatusText(status);
      }
      Bytes data;
      std::string dropped = text;
      dropped.erase(i, 1);
      EXPECT_NE(Decode(dropped, &data), Base32Status::kOk) << "length " << n << " dropped " << i;
    }
  }
}

// The decoder takes 32 characters a step where AVX2 runs; the portable
// decoder is its reference. Both must agree on status, bytes and CRC for
// well-formed texts of every length up to 300 bytes, and with one character
// replaced by every byte value (in the alphabet or not, NUL and bytes above
// 0x7F included) at places across the first two vector steps and the end.
TEST(Base32Test, VectorDecoderMatchesThePortableOne) {
  if (Kernels().base32DecodeRuns == nullptr)
    GTEST_SKIP() << "no vector decoder (AVX2) on this processor or build";
  struct Result {
    Base32Status status;
    Bytes data;
    uint32_t crc;
  };
  const auto decodeBoth = [](const std::string& text, Result* wide, Result* portable) {
    wide->crc = portable->crc = 0;
    wide->status = DecodeCheckedBase32(text.data(), text.size(), &wide->data, &wide->crc);
    KernelsLimitedTo portableOnly({});
    portable->status =
        DecodeCheckedBase32(text.data(), text.size(), &portable->data, &portable->crc);
  };
  const auto same = [](const Result& a, const Result& b) {
    return a.status == b.status && a.data == b.data && a.crc == b.crc;
  };
  for (size_t n = 0; n <= 300; ++n) {
    const std::string text = Encode(Noise(n, static_cast<uint32_t>(n + 500)));
    Result wide, portable;
    decodeBoth(text, &wide, &portable);
    ASSERT_EQ(wide.status, Base32Status::kOk) << "length " << n;
    ASSERT_TRUE(same(wide, portable)) << "length " << n;
  }
  const std::string text = Encode(Noise(100, 9));  // 168 characters
  std::vector<size_t> places;
  for (size_t i = 0; i < 70; ++i) places.push_back(i);
  for (size_t i = text.size() - 40; i < text.size(); ++i) places.push_back(i);
  for (size_t i : places) {
    for (int b = 0; b < 256; ++b) {
      std::string changed = text;
      changed[i] = static_cast<char>(b);
      Result wide, portable;
      decodeBoth(changed, &wide, &portable);
      ASSERT_TRUE(same(wide, portable))
          << "place " << i << ", byte 0x" << std::hex << b << ": " << Base32StatusText(wide.status)
          << " against " << Base32StatusText(portable.status);
    }
  }
}

// Decoding into caller memory gives what the vector form gives, for good
// texts of every length and for each kind of malformed one; it needs the
// room CheckedBase32DecodedRoom names, no more, and refuses one byte less.
TEST(Base32Test, DecodingIntoCallerMemoryMatchesTheVectorForm) {
  std::vector<std::string> texts;
  for (size_t n = 0; n <= 80; ++n) texts.push_back(Encode(Noise(n, static_cast<uint32_t>(n + 77))));
  const std::string good = Encode(Noise(16, 2));
  texts.push_back(good.substr(0, good.size() - 1));        // a count of no whole bytes
  texts.push_back(good + "!");                             // and a character outside
  texts.push_back(std::string(good).replace(5, 1, "!"));  // outside, valid count
  std::string spoiled = good;
  spoiled[7] = spoiled[7] == kAlphabet[0] ? kAlphabet[1] : kAlphabet[0];
  texts.push_back(spoiled);                    // framing CRC
  texts.push_back(Encode(Noise(2, 3)).replace(9, 1, 1, kAlphabet[31]));  // fill bits
  for (const std::string& text : texts) {
    Bytes vectorForm;
    uint32_t vectorCrc = 0;
    const Base32Status expected =
        DecodeCheckedBase32(text.data(), text.size(), &vectorForm, &vectorCrc);
    const size_t room = CheckedBase32DecodedRoom(text.size());
    Bytes out(room + 1, 0xEE);
    size_t payload = 99;
    uint32_t crc = 0;
    ASSERT_EQ(DecodeCheckedBase32Into(text.data(), text.size(), out.data(), room, &payload, &crc),
              expected)
        << text;
    if (expected != Base32Status::kOk) {
      EXPECT_EQ(payload, 0u) << text;
      continue;
    }
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(payload)), vectorForm) << text;
    EXPECT_EQ(crc, vectorCrc) << text;
    EXPECT_EQ(out[room], 0xEE) << "wrote past its room: " << text;
    EXPECT_EQ(DecodeCheckedBase32Into(text.data(), text.size(), out.data(), room - 1, &payload,
                                      &crc),
              Base32Status::kInvalidArgument)
        << text;
  }
  size_t payload = 0;
  uint32_t crc = 0;
  uint8_t byte = 0;
  EXPECT_EQ(DecodeCheckedBase32Into(good.data(), good.size(), nullptr, 100, &payload, &crc),
            Base32Status::kInvalidArgument);
  EXPECT_EQ(DecodeCheckedBase32Into(good.data(), good.size(), &byte, 1, nullptr, &crc),
            Base32Status::kInvalidArgument);
  EXPECT_EQ(DecodeCheckedBase32Into(good.data(), good.size(), &byte, 1, &payload, nullptr),
            Base32Status::kInvalidArgument);
}

}  // namespace
