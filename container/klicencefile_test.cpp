// Sealing side of the container, and round trips through the reading side.
#include "container/klicencefile.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "container/base32.h"
#include "container/crc.h"
#include "container/kaescodec.h"
#include "container/klegacyaescodec.h"
#include "container/scrambler.h"
#include "container/sealingconfig.h"

using tallyvar::container::AppendKeys;
using tallyvar::container::Base32Status;
using tallyvar::container::DecodeCheckedBase32;
using tallyvar::container::kCrc32Polynomial;
using tallyvar::container::SharedCrcCalculator;
using tallyvar::container::UnscrambleBytes;

namespace {

using Keys = std::vector<std::pair<std::string, std::string>>;

const char kKeyText32[] = "0123456789abcdef0123456789ABCDEF";

// Owns a new[] text handed out by the container.
struct Text {
  char* p = nullptr;
  ~Text() { delete[] p; }
  std::string str() const { return p != nullptr ? std::string(p) : std::string(); }
};

std::string Seal(const Keys& keys, int mode, const char* keyText) {
  KLicenceFile container("", keyText, mode);
  for (const auto& key : keys) EXPECT_EQ(0, container.SetKey(key.first.c_str(), key.second.c_str()));
  Text text;
  EXPECT_EQ(0, container.Serialize(&text.p));
  return text.str();
}

// Reads a sealed text and lists its keys; *code receives Deserialize's code.
Keys Read(const std::string& sealed, int mode, const char* keyText, int* code) {
  KLicenceFile reader("", keyText, mode);
  *code = reader.Deserialize(sealed.data(), sealed.size());
  Keys keys;
  AppendKeys(reader, &keys);
  return keys;
}

std::string PrintOf(KLicenceFile& container) {
  Text text;
  EXPECT_EQ(0, container.Print(&text.p));
  return text.str();
}

std::string Hex(const std::string& s) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

TEST(LicenceCodeText, EveryCodeHasItsText) {
  const std::pair<int, const char*> cases[] = {
      {0, "Success"},
      {1, "Invalid Argument"},
      {2, "Codec Error"},
      {3, "CRC Error"},
      {4, "Wrong Header Or Tailer"},
      {5, "Invalid File Name"},
      {6, "File Access Denied or No Data"},
      {7, "XML Parsing Error"},
      {8, "Key doesn't exist"},
      {9, "File doesn't exist"},
      {10, "Unknown Error"},
      {-1, "Unknown Error"},
  };
  for (const auto& c : cases) EXPECT_STREQ(c.second, LicenceCodeText(c.first)) << "code " << c.first;
}

TEST(KLicenceFile, KeysAreStoredInOrderOfFirstSet) {
  KLicenceFile container("", nullptr, 1);
  Text untouched;
  EXPECT_EQ(1, container.Serialize(&untouched.p));  // nothing stored yet
  EXPECT_EQ(nullptr, untouched.p);
  EXPECT_EQ(1, container.SetKey(nullptr, "v"));
  EXPECT_EQ(0, container.SetKey("b", "1"));
  EXPECT_EQ(0, container.SetKey("a", nullptr));
  EXPECT_EQ(0, container.SetKey("B", "case differs"));
  EXPECT_EQ(0, container.SetKey("b", "2"));
  EXPECT_EQ(1, container.Serialize(nullptr));

  EXPECT_EQ(
      "<licence>\n"
      "    <keys>\n"
      "        <key name=\"b\" value=\"2\" />\n"
      "        <key name=\"a\" value=\"\" />\n"
      "        <key name=\"B\" value=\"case differs\" />\n"
      "    </keys>\n"
      "</licence>\n",
      PrintOf(container));

  const char* value = "junk";
  EXPECT_EQ(0, container.GetKey("B", &value));
  EXPECT_STREQ("case differs", value);
  EXPECT_EQ(8, container.GetKey("c", &value));
  EXPECT_EQ(1, container.GetKey(nullptr, &value));
}

// The keys share one text buffer: a replaced value is written in place when
// it is no longer, else behind the others, and the buffer is compacted now
// and then. Random replacements, some taking their new value from the
// container's own texts (which a move of the buffer must not lose), are
// checked against a plain list after every step.
TEST(KLicenceFile, ReplacedValuesKeepEveryKeyIntact) {
  KLicenceFile container("", nullptr, 1);
  std::vector<std::pair<std::string, std::string>> model;
  std::mt19937 random(7);
  for (int step = 0; step < 3000; ++step) {
    const std::string name = "k" + std::to_string(random() % 6);
    std::string value;
    const char* source = nullptr;
    if (!model.empty() && random() % 3 == 0) {
      // Another (or the same) key's value, or a suffix of it, or a name.
      const auto& other = model[random() % model.size()];
      ASSERT_EQ(0, container.GetKey(other.first.c_str(), &source));
      if (random() % 4 == 0) source = container.GetFirstKey(nullptr);
      value = source;
      const size_t skip = random() % (value.size() + 1);
      source += skip;
      value.erase(0, skip);
    } else {
      value.assign(random() % 40, static_cast<char>('a' + random() % 26));
      source = value.c_str();
    }
    ASSERT_EQ(0, container.SetKey(name.c_str(), source)) << "step " << step;
    auto found = std::find_if(model.begin(), model.end(), [&](const auto& key) { return key.first == name; });
    if (found == model.end()) {
      model.emplace_back(name, value);
    } else {
      found->second = value;
    }
    const char* stored = nullptr;
    size_t position = 0;
    for (const char* key = container.GetFirstKey(&stored); key != nullptr;
         key = container.GetNextKey(&stored), ++position) {
      ASSERT_LT(position, model.size()) << "step " << step;
      ASSERT_EQ(model[position].first, key) << "step " << step;
      ASSERT_EQ(model[position].second, stored) << "step " << step << ", key " << key;
    }
    ASSERT_EQ(model.size(), position) << "step " << step;
  }
}

// The printer escapes markup; an attribute text holding a double quote is
// put between single quotes instead.
TEST(KLicenceFile, PrinterEscapesMarkupCharacters) {
  KLicenceFile container("", nullptr, 0);
  container.SetKey("n<&>'", "a<b>&c'd\te\nf");
  container.SetKey("q", "say \"hi\"");
  EXPECT_EQ(
      "<licence>\n"
      "    <keys>\n"
      "        <key name=\"n&lt;&amp;&gt;&apos;\" value=\"a&lt;b&gt;&amp;c&apos;d&#x09;e&#x0A;f\" />\n"
      "        <key name=\"q\" value='say &quot;hi&quot;' />\n"
      "    </keys>\n"
      "</licence>\n",
      PrintOf(container));
}

TEST(KLicenceFile, EncodeRejectsNullAndSealsTheEmptyText) {
  for (int mode = 0; mode <= 4; ++mode) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    KLicenceFile container("", nullptr, mode);
    int code = -1;
    EXPECT_EQ(nullptr, container.Encode(nullptr, &code));
    EXPECT_EQ(1, code);
    Text sealed;
    sealed.p = container.Encode("", &code);
    ASSERT_NE(nullptr, sealed.p);
    EXPECT_EQ(0, code);
    Text inner;
    size_t length = 99;
    EXPECT_EQ(0, container.Decode(sealed.p, std::strlen(sealed.p), &inner.p, &length));
    EXPECT_EQ(0u, length);
    EXPECT_STREQ("", inner.p);
  }
}

// The traditional deflate array of n * 1.1 + 12 bytes has no spare byte for
// the 4 length bytes behind the stream of some short texts: the tightest are
// filled to the last byte. Every short text, of printable or high bytes (the
// latter take 9-bit codes), must seal and read back within its arrays.
TEST(KLicenceFile, ShortTextsFitTheCompressionArray) {
  std::mt19937 random(7);
  long tightestSpare = 1 << 20;
  for (int mode = 1; mode <= 3; ++mode) {
    KLicenceFile container("", nullptr, mode);
    for (size_t length = 0; length <= 96; ++length) {
      for (const int low : {0x20, 0x90}) {
        std::string text(length, 'x');
        for (char& c : text) c = static_cast<char>(low + random() % (0x7F - ' '));
        const std::string wrapped = "LFHEAD_[" + text + "]_LFTAIL";
        uLongf deflated = compressBound(wrapped.size());
        std::vector<Bytef> out(deflated);
        ASSERT_EQ(Z_OK, compress2(out.data(), &deflated,
                                  reinterpret_cast<const Bytef*>(wrapped.data()), wrapped.size(), 9));
        const long spare = static_cast<long>(wrapped.size() * 1.1 + 12) - static_cast<long>(deflated + 4);
        if (spare < tightestSpare) tightestSpare = spare;

        int code = -1;
        Text sealed;
        sealed.p = container.Encode(text.c_str(), &code);
        ASSERT_EQ(0, code) << "mode " << mode << " text " << Hex(text);
        Text inner;
        size_t innerLength = 0;
        ASSERT_EQ(0, container.Decode(sealed.p, std::strlen(sealed.p), &inner.p, &innerLength))
            << "mode " << mode << " text " << Hex(text);
        EXPECT_EQ(text, std::string(inner.p, innerLength));
      }
    }
  }
  EXPECT_LE(tightestSpare, 0) << "the fixture no longer reaches a full traditional array";
}

// Random documents of random names and values (every byte but NUL) survive
// sealing and reading in every mode, with and without a key text, and the
// read document prints exactly as the sealed one.
TEST(KLicenceFile, RandomDocumentsRoundTrip) {
  std::mt19937 random(20261215);
  auto randomText = [&](size_t maxLength) {
    std::string s(random() % (maxLength + 1), ' ');
    for (char& c : s) {
      const unsigned pick = random() % 4;
      c = pick == 0 ? static_cast<char>(1 + random() % 255) : static_cast<char>('a' + random() % 26);
    }
    return s;
  };
  const char* keyTexts[] = {nullptr, kKeyText32, "a longer key text of more than thirty-two bytes"};
  for (int round = 0; round < 60; ++round) {
    const int mode = round % 5;
    const char* keyText = keyTexts[(round / 5) % 3];
    Keys keys;
    const int count = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) keys.emplace_back(randomText(24) + std::to_string(i), randomText(300));

    KLicenceFile sealer("", keyText, mode);
    for (const auto& key : keys) sealer.SetKey(key.first.c_str(), key.second.c_str());
    Text sealed;
    ASSERT_EQ(0, sealer.Serialize(&sealed.p));

    KLicenceFile reader("", keyText, mode);
    const int code = reader.Deserialize(sealed.p, std::strlen(sealed.p));
    ASSERT_EQ(0, code) << "mode " << mode << " key " << (keyText ? keyText : "(none)")
                       << " round " << round;
    EXPECT_EQ(PrintOf(sealer), PrintOf(reader)) << "round " << round;
    for (const auto& key : keys) {
      const char* value = nullptr;
      ASSERT_EQ(0, reader.GetKey(key.first.c_str(), &value)) << Hex(key.first);
      EXPECT_EQ(key.second, value) << Hex(key.first);
    }
  }
}

TEST(KLicenceFile, ReadDocumentAcceptsFurtherKeys) {
  const std::string sealed = Seal({{"a", "1"}, {"b", "2"}}, 1, nullptr);
  KLicenceFile container("", nullptr, 1);
  ASSERT_EQ(0, container.Deserialize(sealed.data(), sealed.size()));
  EXPECT_EQ(0, container.SetKey("b", "3"));
  EXPECT_EQ(0, container.SetKey("c", "4"));
  Text again;
  ASSERT_EQ(0, container.Serialize(&again.p));
  EXPECT_EQ(Seal({{"a", "1"}, {"b", "3"}, {"c", "4"}}, 1, nullptr), again.str());
}

TEST(KLicenceFile, SameDocumentSealsToTheSameText) {
  const Keys keys = {{"host.hostname", "PC-1"}, {"host.macaddress", "00-11-22-33-44-55"}};
  for (int mode = 0; mode <= 4; ++mode) {
    EXPECT_EQ(Seal(keys, mode, nullptr), Seal(keys, mode, nullptr)) << "mode " << mode;
    EXPECT_EQ(Seal(keys, mode, kKeyText32), Seal(keys, mode, kKeyText32)) << "mode " << mode;
  }
  // Key material changes the text; in the AES modes only the first 32 bytes count.
  EXPECT_NE(Seal(keys, 1, nullptr), Seal(keys, 1, "pass phrase"));
  EXPECT_NE(Seal(keys, 3, nullptr), Seal(keys, 3, kKeyText32));
  EXPECT_EQ(Seal(keys, 2, kKeyText32), Seal(keys, 2, (std::string(kKeyText32) + "tail").c_str()));
}

TEST(KLicenceFile, WrongKeyMaterialNeverReads) {
  const Keys keys = {{"host.hostname", "PC-1"}};
  const struct {
    int mode;
    const char* sealKey;
    const char* readKey;
  } cases[] = {{1, nullptr, "other"},         {1, "one", "two"},
               {0, "one", nullptr},           {2, nullptr, kKeyText32},
               {3, kKeyText32, nullptr},      {2, kKeyText32, "0123456789abcdef0123456789ABCDEX"}};
  for (const auto& c : cases) {
    int code = -1;
    Read(Seal(keys, c.mode, c.sealKey), c.mode, c.readKey, &code);
    EXPECT_NE(0, code) << "mode " << c.mode;
  }
  // Read in a different mode than sealed.
  for (int sealMode = 0; sealMode <= 3; ++sealMode)
    for (int readMode = 0; readMode <= 3; ++readMode) {
      if (sealMode == readMode || (sealMode == 0 && readMode > 3)) continue;
      int code = -1;
      Read(Seal(keys, sealMode, nullptr), readMode, nullptr, &code);
      EXPECT_NE(0, code) << "sealed " << sealMode << " read " << readMode;
    }
}

// A key text shorter than 32 bytes cannot key the AES modes: the container
// refuses instead of reading past the text.
TEST(KLicenceFile, ShortAesKeyTextIsRefused) {
  const std::string sealed = Seal({{"a", "1"}}, 2, nullptr);
  for (int mode : {2, 3}) {
    for (const char* key : {"", "short", "0123456789abcdef0123456789ABCDE"}) {
      KLicenceFile container("", key, mode);
      EXPECT_EQ(0, container.SetKey("a", "1"));
      Text text;
      EXPECT_EQ(1, container.Serialize(&text.p)) << "mode " << mode << " key " << key;
      EXPECT_EQ(nullptr, text.p);
      EXPECT_EQ(1, container.Deserialize(sealed.data(), sealed.size()));
    }
  }
  // In the scrambler modes any key text derives a key byte, the empty one too.
  int code = -1;
  EXPECT_EQ((Keys{{"a", "1"}}), Read(Seal({{"a", "1"}}, 1, ""), 1, "", &code));
  EXPECT_EQ(0, code);
}

TEST(KLicenceFile, OversizedTextsAreRefusedNotSealed) {
  KLicenceFile container("", nullptr, 0);
  const std::string limit(KLicenceFile::kMaxWrappedLength - 16, 'x');
  int code = -1;
  Text sealed;
  sealed.p = container.Encode(limit.c_str(), &code);
  EXPECT_EQ(0, code);
  EXPECT_NE(nullptr, sealed.p);
  const std::string over(KLicenceFile::kMaxWrappedLength - 15, 'x');
  EXPECT_EQ(nullptr, container.Encode(over.c_str(), &code));
  EXPECT_EQ(2, code);
}

TEST(KLicenceFile, LiveContainersShareOneCalculator) {
  ASSERT_EQ(nullptr, SharedCrcCalculator());
  {
    KLicenceFile first("", nullptr, 1);
    const KCRCCalculator* held = SharedCrcCalculator();
    ASSERT_NE(nullptr, held);
    {
      KLicenceFile second("", "key text", 1);
      EXPECT_EQ(held, SharedCrcCalculator());
    }
    EXPECT_EQ(held, SharedCrcCalculator());
  }
  EXPECT_EQ(nullptr, SharedCrcCalculator());
}

// Peels a sealed text by hand with the codecs, step by step as the format
// lays it out, independently of the container's own reader.
std::string PeelByHand(const std::string& sealed, int mode, uint8_t keyByte, const uint8_t* aesKey,
                       size_t* cipherSize) {
  std::vector<uint8_t> block;
  EXPECT_EQ(Base32Status::kOk, DecodeCheckedBase32(sealed.data(), sealed.size(), &block));
  size_t size = block.size() - 4;
  const uint32_t trailer = block[size] | block[size + 1] << 8 | block[size + 2] << 16 |
                           static_cast<uint32_t>(block[size + 3]) << 24;
  EXPECT_EQ(Crc32(block.data(), static_cast<int>(size), kCrc32Polynomial, 0), trailer);
  *cipherSize = size;
  if (mode == 2 || mode == 3) {
    std::vector<uint8_t> plain(size);
    if (mode == 2) {
      KLegacyAESCodec codec;
      EXPECT_EQ(0, codec.Decrypt(block.data(), plain.data(), static_cast<int>(size), 2, aesKey, 0));
    } else {
      KAESCodec codec;
      codec.Init(2, aesKey, 1, nullptr);
      EXPECT_EQ(0, codec.Decrypt(block.data(), plain.data(), static_cast<uint32_t>(size)));
    }
    const size_t p = size;
    const uint32_t stored = plain[p - 8] | plain[p - 7] << 8 | plain[p - 6] << 16 |
                            static_cast<uint32_t>(plain[p - 5]) << 24;
    const uint32_t crc = plain[p - 4] | plain[p - 3] << 8 | plain[p - 2] << 16 |
                         static_cast<uint32_t>(plain[p - 1]) << 24;
    EXPECT_EQ(Crc32(plain.data(), static_cast<int>(p - 8), kCrc32Polynomial, 0), crc);
    EXPECT_EQ(p, (stored + 8 + 31) / 32 * 32) << "P is the smallest multiple of 32 >= size + 8";
    for (size_t i = stored; i < p - 8; ++i) EXPECT_EQ(0, plain[i]) << "fill byte " << i;
    plain.resize(stored);
    block.swap(plain);
  } else {
    block.resize(size);
    UnscrambleBytes(block.data(), static_cast<int>(size), keyByte);
  }
  if (mode < 1 || mode > 3) return std::string(block.begin(), block.end());
  const size_t n = block.size() - 4;
  const uLongf stored = block[n] | block[n + 1] << 8 | block[n + 2] << 16 |
                        static_cast<uLongf>(block[n + 3]) << 24;
  std::vector<Bytef> wrapped(stored);
  uLongf produced = stored;
  EXPECT_EQ(Z_OK, uncompress(wrapped.data(), &produced, block.data(), n));
  EXPECT_EQ(stored, produced);
  return std::string(wrapped.begin(), wrapped.end());
}

// The key byte of a key text: CRC-16 (the configured polynomial, initial 0)
// split into lo and hi, then lo + (lo XOR hi).
uint8_t KeyByteOf(const char* keyText) {
  const uint16_t c = Crc16(reinterpret_cast<const uint8_t*>(keyText),
                           static_cast<int>(std::strlen(keyText)), sealing::kKeyCrc16Polynomial, 0);
  const uint8_t lo = c & 0xFF, hi = c >> 8;
  return static_cast<uint8_t>(lo + (lo ^ hi));
}

TEST(KLicenceFile, SealedTextFollowsTheDocumentedLayout) {
  const char* inner = "<licence />";
  const std::string wrapped = std::string("LFHEAD_[") + inner + "]_LFTAIL";
  const struct {
    int mode;
    const char* keyText;
  } cases[] = {{0, nullptr}, {0, "pass"}, {1, nullptr}, {1, "pass"}, {4, "x"},
               {2, nullptr}, {2, kKeyText32}, {3, nullptr}, {3, kKeyText32}};
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " key " + (c.keyText ? c.keyText : "(none)"));
    KLicenceFile container("", c.keyText, c.mode);
    int code = -1;
    Text sealed;
    sealed.p = container.Encode(inner, &code);
    ASSERT_EQ(0, code);
    const uint8_t keyByte = c.keyText ? KeyByteOf(c.keyText) : sealing::kDefaultScramblerKeyByte;
    const uint8_t* aesKey =
        c.keyText ? reinterpret_cast<const uint8_t*>(c.keyText) : sealing::kDefaultAesKey;
    size_t cipherSize = 0;
    EXPECT_EQ(wrapped, PeelByHand(sealed.str(), c.mode, keyByte, aesKey, &cipherSize));
  }
}

// Modes 2 and 3 pad to the smallest multiple of 32 holding the block and its
// 8-byte trailer: no fill at all when the block leaves 24 over.
TEST(KLicenceFile, CipherPaddingFollowsTheBlockSize) {
  std::mt19937 random(3);
  bool sawExact = false;
  for (int length = 0; length < 120; ++length) {
    std::string text(length, ' ');
    for (char& c : text) c = static_cast<char>('!' + random() % 90);
    const std::string wrapped = "LFHEAD_[" + text + "]_LFTAIL";
    uLongf deflated = compressBound(wrapped.size());
    std::vector<Bytef> out(deflated);
    ASSERT_EQ(Z_OK, compress2(out.data(), &deflated,
                              reinterpret_cast<const Bytef*>(wrapped.data()), wrapped.size(), 9));
    const size_t size = deflated + 4;
    const size_t expected = size % 32 == 24 ? size + 8 : (size + 8 + 31) / 32 * 32;
    sawExact = sawExact || size % 32 == 24;
    for (int mode : {2, 3}) {
      KLicenceFile container("", nullptr, mode);
      int code = -1;
      Text sealed;
      sealed.p = container.Encode(text.c_str(), &code);
      ASSERT_EQ(0, code);
      size_t cipherSize = 0;
      EXPECT_EQ(wrapped, PeelByHand(sealed.str(), mode, 0, sealing::kDefaultAesKey, &cipherSize));
      EXPECT_EQ(expected, cipherSize) << "block of " << size << " bytes, mode " << mode;
    }
  }
  EXPECT_TRUE(sawExact) << "no block left a remainder of 24";
}

// The sealed text of a fixed fingerprint in mode 1 is pinned in a file, so
// that every build (native and Windows) seals byte for byte the same. The
// file was sealed with the development settings: a build with other settings
// reads back its own text here, and oracle_crosscheck_test checks it against
// the independent reader.
TEST(KLicenceFile, FingerprintMatchesGoldenText) {
  const Keys keys = {{"host.fpguid", "{6B29FC40-CA47-1067-B31D-00DD010662DA}"},
                     {"host.fpdate", "2026-12-15 09:30:00"},
                     {"host.hostname", "WS-GOLDEN-01"},
                     {"host.productkey", "BBBBB-BBBBB-BBBBB-BBBBB-BBBBB"},
                     {"host.macaddress", "00-1A-2B-3C-4D-5E"}};
  const std::string sealed = Seal(keys, 1, nullptr);
  int code = -1;
  EXPECT_EQ(keys, Read(sealed, 1, nullptr, &code));
  EXPECT_EQ(0, code);
  if (!TALLYVAR_SEALING_IS_DEVELOPMENT) return;
  std::ifstream file(TALLYVAR_CONTAINER_TESTDATA "/fingerprint_mode1.golden", std::ios::binary);
  ASSERT_TRUE(file.good()) << "missing golden file; this build seals:\n" << sealed;
  std::stringstream golden;
  golden << file.rdbuf();
  std::string expected = golden.str();
  while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r')) expected.pop_back();
  EXPECT_EQ(expected, sealed);
  code = -1;
  EXPECT_EQ(keys, Read(expected, 1, nullptr, &code));
  EXPECT_EQ(0, code);
}

}  // namespace

// Containers on many threads at once, sealing and reading with keys of
// their own (so that the key's CRC-16 and the text's CRC-32 interleave):
// every text reads back whole. Threads that shared one CRC calculator
// computed with each other's tables, or crashed when one thread's last
// container destroyed it under another's call.
TEST(KLicenceFile, ContainersOnManyThreadsAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 300;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      const std::string keyText = std::string(32, 'k') + " of thread " + std::to_string(t);
      const Keys keys = {{"host.hostname", "PC-" + std::to_string(t)}, {"host.macaddress", "00-11-22-33-44-55"}};
      for (int round = 0; round < kRounds; ++round) {
        const int mode = round % 2 == 0 ? 1 : 3;  // the scrambler (a CRC-16 of the key too) and AES
        const std::string sealed = Seal(keys, mode, keyText.c_str());
        KLicenceFile reader("", keyText.c_str(), mode);
        const char* value = nullptr;
        if (reader.Deserialize(sealed.data(), sealed.size()) != 0 || reader.GetKey("host.hostname", &value) != 0 ||
            keys[0].second != value)
          ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, failures.load()) << "of " << kThreads * kRounds << " texts sealed and read on " << kThreads << " threads";
}
