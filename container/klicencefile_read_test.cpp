// Reading side of the container against damaged and forged texts: every input
// must end in its code, never in a crash or a silently different document.
#include "container/klicencefile.h"

#include <cctype>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "container/base32.h"
#include "container/crc.h"
#include "container/kaescodec.h"
#include "container/keydocument.h"
#include "container/klegacyaescodec.h"
#include "container/plainrun.h"
#include "container/scrambler.h"
#include "container/sealingconfig.h"

using tallyvar::container::CheckedBase32RequiredSize;
using tallyvar::container::kCrc32Polynomial;
using tallyvar::container::PlainRunLength;
using tallyvar::container::PlainRunLengthBytewise;

namespace {

using Bytes = std::vector<uint8_t>;

const char kDocument[] =
    "<licence>\n    <keys>\n        <key name=\"a\" value=\"1\" />\n    </keys>\n</licence>\n";

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

void AppendLe32(Bytes* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t CrcOf(const Bytes& b, size_t n) {
  return Crc32(b.data(), static_cast<int>(n), kCrc32Polynomial, 0);
}

// Checked base-32 text of a block behind which its CRC-32 is appended
// (spoiled on request).
std::string Frame(Bytes block, bool spoilCrc = false) {
  AppendLe32(&block, CrcOf(block, block.size()) ^ (spoilCrc ? 1u : 0u));
  const int size = static_cast<int>(block.size());
  std::string text(CheckedBase32RequiredSize(size), '\0');
  int written = static_cast<int>(text.size());
  EXPECT_TRUE(EncodeCheckedBase32(block.data(), size, &text[0], &written));
  text.resize(written);
  return text;
}

std::string Scrambled(Bytes block) {
  ScrambleBytes(block.data(), static_cast<int>(block.size()), sealing::kDefaultScramblerKeyByte);
  return Frame(block);
}

// zlib stream of data followed by a stored length.
Bytes Deflated(const std::string& data, uint32_t storedLength) {
  uLongf size = compressBound(data.size());
  Bytes out(size);
  EXPECT_EQ(Z_OK, compress2(out.data(), &size, reinterpret_cast<const Bytef*>(data.data()),
                            data.size(), 9));
  out.resize(size);
  AppendLe32(&out, storedLength);
  return out;
}

std::string Wrap(const std::string& inner) { return "LFHEAD_[" + inner + "]_LFTAIL"; }

Bytes Compressed(const std::string& inner) {
  const std::string w = Wrap(inner);
  return Deflated(w, static_cast<uint32_t>(w.size()));
}

// The sealed text of a container in `mode` holding `keys` in order; "" when
// sealing fails (the caller's first read then fails loudly).
std::string SealedText(int mode, std::initializer_list<std::pair<const char*, const char*>> keys) {
  KLicenceFile sealer("", nullptr, mode);
  for (const auto& key : keys) sealer.SetKey(key.first, key.second);
  char* text = nullptr;
  if (sealer.Serialize(&text) != 0) return std::string();
  const std::string sealed = text;
  delete[] text;
  return sealed;
}

int ReadCode(const std::string& sealed, int mode) {
  KLicenceFile reader("", nullptr, mode);
  return reader.Deserialize(sealed.data(), sealed.size());
}

// Enciphers a full padded plain block the way modes 2 and 3 do.
std::string Ciphered(int mode, const Bytes& plain) {
  Bytes cipher(plain.size());
  if (mode == 2) {
    KLegacyAESCodec codec;
    EXPECT_EQ(0, codec.Encrypt(plain.data(), cipher.data(), static_cast<int>(plain.size()), 2,
                               sealing::kDefaultAesKey, 0));
  } else {
    KAESCodec codec;
    codec.Init(2, sealing::kDefaultAesKey, 1, nullptr);
    uint32_t length = static_cast<uint32_t>(plain.size());
    EXPECT_EQ(0, codec.Encrypt(plain.data(), cipher.data(), &length));
  }
  return Frame(cipher);
}

// The padded plain block of a payload: payload, fill, stored size, CRC.
Bytes Padded(const Bytes& payload, size_t padded, uint32_t storedSize, uint8_t fill = 0,
             bool spoilCrc = false) {
  Bytes b(payload);
  b.resize(padded - 8, fill);
  AppendLe32(&b, storedSize);
  AppendLe32(&b, CrcOf(b, padded - 8) ^ (spoilCrc ? 1u : 0u));
  return b;
}

TEST(KLicenceFileRead, ForgedScrambledBlocksGiveTheirCodes) {
  const std::string wrapped = Wrap(kDocument);
  const uint32_t n = static_cast<uint32_t>(wrapped.size());
  Bytes trailingJunk = Deflated(wrapped, n);
  trailingJunk.insert(trailingJunk.end() - 4, 0x00);
  // The stream's last 4 bytes are its Adler-32 (before the stored length).
  Bytes spoiledChecksum = Deflated(wrapped, n);
  spoiledChecksum[spoiledChecksum.size() - 5] ^= 0x01;
  Bytes cutChecksum = Deflated(wrapped, n);
  cutChecksum.erase(cutChecksum.end() - 5);
  Bytes garbage = ToBytes("this is not a zlib stream");
  AppendLe32(&garbage, 40);
  const struct {
    const char* what;
    std::string text;
    int code;
  } cases[] = {
      {"well-formed", Scrambled(Compressed(kDocument)), 0},
      {"empty block", Scrambled({}), 2},
      {"block shorter than its length", Scrambled({1, 2, 3}), 2},
      {"trailer CRC spoiled", Frame(Compressed(kDocument), true), 3},
      {"stored length one short", Scrambled(Deflated(wrapped, n - 1)), 2},
      {"stored length one long", Scrambled(Deflated(wrapped, n + 1)), 2},
      {"stored length 0", Scrambled(Deflated(wrapped, 0)), 2},
      {"stored length 4 GiB", Scrambled(Deflated(wrapped, 0xFFFFFFFFu)), 2},
      {"stored length past the cap",
       Scrambled(Deflated(wrapped, KLicenceFile::kMaxWrappedLength + 1u)), 2},
      {"not a zlib stream", Scrambled(garbage), 2},
      {"junk behind the stream", Scrambled(trailingJunk), 2},
      {"checksum spoiled", Scrambled(spoiledChecksum), 2},
      {"checksum cut short", Scrambled(cutChecksum), 2},
      {"no head marker", Scrambled(Deflated("]_LFTAIL", 8)), 4},
      {"shorter than the markers", Scrambled(Deflated("LFHEAD_[]_LFTAI", 15)), 4},
      {"wrong head", Scrambled(Deflated("LFHEAD_(" + std::string(kDocument) + "]_LFTAIL",
                                        n)), 4},
      {"wrong tail", Scrambled(Deflated("LFHEAD_[" + std::string(kDocument) + "]_LFTAIX",
                                        n)), 4},
  };
  for (const auto& c : cases) EXPECT_EQ(c.code, ReadCode(c.text, 1)) << c.what;

  // A wrapped text beyond the cap is refused however well it compresses:
  // its stored length is true and within deflate's ratio, yet too large.
  const std::string huge = Wrap(std::string(KLicenceFile::kMaxWrappedLength, 'a'));
  EXPECT_EQ(2, ReadCode(Scrambled(Deflated(huge, static_cast<uint32_t>(huge.size()))), 1));

  // Modes without compression carry the wrapped text itself.
  EXPECT_EQ(0, ReadCode(Scrambled(ToBytes(wrapped)), 0));
  EXPECT_EQ(0, ReadCode(Scrambled(ToBytes(wrapped)), 4));
  EXPECT_EQ(4, ReadCode(Scrambled(ToBytes("LFHEAD_[")), 0));
  EXPECT_EQ(4, ReadCode(Scrambled({}), 0));
}

// The reader checks the stream's Adler-32 itself, in place of zlib. It must
// accept exactly the streams that zlib, checking its own sum, inflates whole
// to the stored length: every bit of every byte flipped in turn (header,
// blocks, checksum), the stream cut short or grown by a byte, and a preset
// dictionary announced. A stream inflate refuses reads as 2; any other comes
// through to the markers and the document (0, 4 or 7).
TEST(KLicenceFileRead, InflateAcceptsExactlyWhatZlibAccepts) {
  const std::string wrapped = Wrap(kDocument);
  const uint32_t n = static_cast<uint32_t>(wrapped.size());
  Bytes stream = Deflated(wrapped, n);
  stream.resize(stream.size() - 4);  // the stored length goes back on below
  const auto zlibInflates = [n](const Bytes& s) {
    std::vector<Bytef> out(n + 1);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(s.data());
    z.avail_in = static_cast<uInt>(s.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const bool whole = inflate(&z, Z_FINISH) == Z_STREAM_END && z.avail_in == 0 && z.total_out == n;
    inflateEnd(&z);
    return whole;
  };
  std::vector<std::pair<std::string, Bytes>> streams;
  for (size_t i = 0; i < stream.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      Bytes flipped = stream;
      flipped[i] ^= static_cast<uint8_t>(1u << bit);
      streams.emplace_back("bit " + std::to_string(bit) + " of byte " + std::to_string(i), flipped);
    }
  }
  for (size_t cut = 1; cut <= 6; ++cut)
    streams.emplace_back("cut by " + std::to_string(cut), Bytes(stream.begin(), stream.end() - cut));
  Bytes grown = stream;
  grown.push_back(0);
  streams.emplace_back("a byte behind", grown);
  Bytes dictionary = stream;
  dictionary[1] |= 0x20;  // FDICT, with FCHECK mended so that the header stays valid
  dictionary[1] = static_cast<uint8_t>((dictionary[1] & 0xE0) |
                                       (31 - (dictionary[0] * 256 + (dictionary[1] & 0xE0)) % 31) % 31);
  streams.emplace_back("a preset dictionary", dictionary);
  int refused = 0;
  for (const auto& [what, s] : streams) {
    Bytes block = s;
    AppendLe32(&block, n);
    const int code = ReadCode(Scrambled(block), 1);
    const bool inflates = zlibInflates(s);
    refused += inflates ? 0 : 1;
    EXPECT_EQ(code == 2, !inflates) << what << ": code " << code;
  }
  EXPECT_GT(refused, 0);  // the table holds both kinds
  EXPECT_LT(refused, static_cast<int>(streams.size()));
}

// The printed document of one key per line, as the printer writes it.
std::string Printed(std::initializer_list<const char*> keyLines) {
  std::string text = "<licence>\n    <keys>\n";
  for (const char* line : keyLines) text += std::string("        ") + line + "\n";
  return text + "    </keys>\n</licence>\n";
}

// The printed document of the keys k0 .. k(count - 1), with key `again`
// named like key 0 as well when it is not negative.
std::string NumberedKeys(int count, int again) {
  std::string text = "<licence>\n    <keys>\n";
  for (int i = 0; i < count; ++i) {
    const int name = i == again ? 0 : i;
    text += "        <key name=\"k" + std::to_string(name) + "\" value=\"1\" />\n";
  }
  return text + "    </keys>\n</licence>\n";
}

std::string Repeated(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

// Only the exact printed form reads; every other document, however well-formed
// as XML, is code 7. The first rows are texts the printer writes.
TEST(KLicenceFileRead, OnlyThePrintedDocumentReads) {
  const std::string keyLine = "        <key name=\"a\" value=\"1\" />\n";
  const std::string head = "<licence>\n    <keys>\n", tail = "    </keys>\n</licence>\n";
  const struct {
    const char* what;
    std::string inner;
    int code;
  } cases[] = {
      {"one key", Printed({"<key name=\"a\" value=\"1\" />"}), 0},
      {"every escape",
       Printed({"<key name=\"&lt;&amp;&gt;&apos;\" value=\"&#x01;&#x09;&#x0A;&#x1F;\x7f\xe9\" />"}),
       0},
      {"double quote: single quotes", Printed({"<key name='&quot;' value='say &quot;hi&quot;' />"}), 0},
      {"empty name and value", Printed({"<key name=\"\" value=\"\" />", "<key name=\"b\" value=\"\" />"}), 0},
      {"two keys", Printed({"<key name=\"x\" value=\"1\" />", "<key name=\"a\" value=\"1\" />"}), 0},
      // Structure.
      {"empty", "", 7},
      {"no keys", "<licence>\n    <keys />\n</licence>\n", 7},
      {"compact XML", "<licence><keys><key name=\"a\" value=\"1\"/></keys></licence>", 7},
      {"no final line break", head + keyLine + "    </keys>\n</licence>", 7},
      {"carriage returns", "<licence>\r\n    <keys>\r\n        <key name=\"a\" value=\"1\" />\r\n    </keys>\r\n</licence>\r\n", 7},
      {"tab indent", "<licence>\n\t<keys>\n        <key name=\"a\" value=\"1\" />\n    </keys>\n</licence>\n", 7},
      {"declaration", "<?xml version=\"1.0\"?>\n" + Printed({"<key name=\"a\" value=\"1\" />"}), 7},
      {"doctype", "<!DOCTYPE licence>\n" + Printed({"<key name=\"a\" value=\"1\" />"}), 7},
      {"comment", Printed({"<key name=\"a\" value=\"1\" />", "<!-- note -->"}), 7},
      {"second root", Printed({"<key name=\"a\" value=\"1\" />"}) + "<licence />\n", 7},
      {"second keys", head + keyLine + "    </keys>\n    <keys>\n" + keyLine + tail, 7},
      {"text after the root", Printed({"<key name=\"a\" value=\"1\" />"}) + "x", 7},
      {"key with a child", Printed({"<key name=\"a\" value=\"1\">", "<key name=\"b\" value=\"2\" />", "</key>"}), 7},
      {"key with text", Printed({"<key name=\"a\" value=\"1\">text</key>"}), 7},
      {"other element", Printed({"<item name=\"a\" value=\"1\" />"}), 7},
      // Attributes.
      {"duplicate name", Printed({"<key name=\"a\" value=\"1\" />", "<key name=\"b\" value=\"2\" />", "<key name=\"a\" value=\"3\" />"}), 7},
      // A handful of names is checked pair by pair, more are sorted: both
      // sides of the edge, with the repeat last.
      {"8 names", NumberedKeys(8, -1), 0},
      {"8 names, one repeated", NumberedKeys(8, 7), 7},
      {"9 names", NumberedKeys(9, -1), 0},
      {"9 names, one repeated", NumberedKeys(9, 8), 7},
      {"no value", Printed({"<key name=\"a\" />"}), 7},
      {"no name", Printed({"<key value=\"1\" />"}), 7},
      {"value before name", Printed({"<key value=\"1\" name=\"a\" />"}), 7},
      {"third attribute", Printed({"<key name=\"a\" value=\"1\" x=\"2\" />"}), 7},
      {"name given twice", Printed({"<key name=\"a\" name=\"b\" value=\"1\" />"}), 7},
      {"single quotes without a double quote", Printed({"<key name='a' value=\"1\" />"}), 7},
      {"double quotes around &quot;", Printed({"<key name=\"a\" value=\"&quot;\" />"}), 7},
      {"no space before />", Printed({"<key name=\"a\" value=\"1\"/>"}), 7},
      // Escapes and raw bytes.
      {"unknown entity", Printed({"<key name=\"a\" value=\"&bogus;\" />"}), 7},
      {"decimal reference", Printed({"<key name=\"a\" value=\"&#65;\" />"}), 7},
      {"reference to a printable byte", Printed({"<key name=\"a\" value=\"&#x41;\" />"}), 7},
      {"lower-case hex", Printed({"<key name=\"a\" value=\"&#x0a;\" />"}), 7},
      {"reference to NUL", Printed({"<key name=\"a\" value=\"&#x00;\" />"}), 7},
      {"one hex digit", Printed({"<key name=\"a\" value=\"&#xA;\" />"}), 7},
      {"unterminated entity", Printed({"<key name=\"a\" value=\"&amp\" />"}), 7},
      {"raw ampersand", Printed({"<key name=\"a\" value=\"a & b\" />"}), 7},
      {"raw <", Printed({"<key name=\"a\" value=\"<\" />"}), 7},
      {"raw >", Printed({"<key name=\"a\" value=\">\" />"}), 7},
      {"raw apostrophe", Printed({"<key name=\"a\" value=\"it's\" />"}), 7},
      {"raw line feed", Printed({"<key name=\"a\" value=\"1\nhost.macaddress=00\" />"}), 7},
      {"raw tab", Printed({"<key name=\"a\" value=\"\t\" />"}), 7},
      {"NUL in a value", Printed({"<key name=\"a\" value=\"1"}) + std::string(1, '\0') + "2\" />\n" + tail, 7},
      {"NUL after the document", Printed({"<key name=\"a\" value=\"1\" />"}) + std::string(1, '\0'), 7},
      {"unterminated value", head + "        <key name=\"a\" value=\"1", 7},
      // The reproducers of a stack overflow and of quadratic attribute checks.
      {"end tags before start tags", Repeated("</a>", 50000) + Repeated("<a>", 50000), 7},
      {"quoted > in an instruction", Repeated("<?x a='>'?><a>", 50000), 7},
      {"50,000 attributes",
       "<licence>\n    <keys>\n        <key name=\"a\"" + [] {
         std::string attributes;
         for (int i = 0; i < 50000; ++i) attributes += " a" + std::to_string(i) + "=\"\"";
         return attributes;
       }() + " />\n" + tail,
       7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.code, ReadCode(Scrambled(Compressed(c.inner)), 1))
        << c.what << ": [" << c.inner.substr(0, 200) << "]";
  }
}

// What reads is the very text that sealing printed: the keys print back to it.
// The document reader's run scan against its bytewise reference: every byte
// value at every place of a run long enough for two wide steps and a tail,
// then random texts, mostly plain, that stop at a random place or run out.
TEST(KLicenceFileRead, PlainRunScanMatchesTheBytewiseReference) {
  const auto stops = [](int b) { return b < 0x20 || std::strchr("<>\"'&", b) != nullptr; };
  constexpr size_t kRun = 37;
  for (int b = 1; b < 256; ++b) {
    for (size_t at = 0; at < kRun; ++at) {
      std::string text(kRun, 'x');
      text[at] = static_cast<char>(b);
      const size_t expected = stops(b) ? at : kRun;
      ASSERT_EQ(PlainRunLengthBytewise(text.data(), kRun), expected) << b << " at " << at;
      ASSERT_EQ(PlainRunLength(text.data(), kRun), expected) << b << " at " << at;
    }
  }
  std::string nul(kRun, 'x');
  nul[20] = '\0';
  EXPECT_EQ(PlainRunLength(nul.data(), kRun), 20u);

  std::mt19937 random(21);
  for (int round = 0; round < 20000; ++round) {
    const size_t length = random() % 100;
    std::string text(length, '\0');
    for (char& c : text) c = static_cast<char>(0x20 + random() % 0xE0);
    // Mostly plain: strip the markup bytes the draw made, then maybe plant one stop.
    for (char& c : text) {
      if (stops(static_cast<unsigned char>(c))) c = 'a';
    }
    if (length > 0 && random() % 4 != 0) text[random() % length] = static_cast<char>(random() % 0x28);
    ASSERT_EQ(PlainRunLength(text.data(), length), PlainRunLengthBytewise(text.data(), length))
        << "round " << round;
  }
}

TEST(KLicenceFileRead, ReadDocumentPrintsAsItWasSealed) {
  const std::string inner =
      Printed({"<key name=\"&lt;&amp;&gt;&apos;\" value=\"&#x01;&#x0A;\x7f\xe9\" />",
               "<key name='&quot;q' value='say &quot;hi&quot;' />", "<key name=\"\" value=\"\" />"});
  KLicenceFile reader("", nullptr, 1);
  const std::string sealed = Scrambled(Compressed(inner));
  ASSERT_EQ(0, reader.Deserialize(sealed.data(), sealed.size()));
  char* printed = nullptr;
  ASSERT_EQ(0, reader.Print(&printed));
  EXPECT_EQ(inner, printed);
  delete[] printed;
  const char* value = nullptr;
  ASSERT_EQ(0, reader.GetKey("<&>'", &value));
  EXPECT_STREQ("\x01\n\x7f\xe9", value);
  ASSERT_EQ(0, reader.GetKey("\"q", &value));
  EXPECT_STREQ("say \"hi\"", value);
}

// A long document still reads: tens of thousands of keys.
TEST(KLicenceFileRead, ManyKeysRead) {
  std::string lines;
  for (int i = 0; i < 20000; ++i)
    lines += "        <key name=\"k" + std::to_string(i) + "\" value=\"v\" />\n";
  KLicenceFile reader("", nullptr, 1);
  const std::string sealed =
      Scrambled(Compressed("<licence>\n    <keys>\n" + lines + "    </keys>\n</licence>\n"));
  ASSERT_EQ(0, reader.Deserialize(sealed.data(), sealed.size()));
  const char* value = nullptr;
  EXPECT_EQ(0, reader.GetKey("k19999", &value));
}

TEST(KLicenceFileRead, ForgedCipherBlocksGiveTheirCodes) {
  const Bytes payload = Compressed(kDocument);
  const size_t size = payload.size();
  const size_t padded = (size + 8 + 31) / 32 * 32;
  for (int mode : {2, 3}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    const uint32_t s = static_cast<uint32_t>(size);
    EXPECT_EQ(0, ReadCode(Ciphered(mode, Padded(payload, padded, s)), mode));
    EXPECT_EQ(3, ReadCode(Ciphered(mode, Padded(payload, padded, s, 0, true)), mode));
    EXPECT_EQ(2, ReadCode(Ciphered(mode, Padded(payload, padded, s, 0x5A)), mode))
        << "non-zero fill";
    EXPECT_EQ(2, ReadCode(Ciphered(mode, Padded(payload, padded, static_cast<uint32_t>(padded))),
                          mode))
        << "stored size beyond the block";
    EXPECT_EQ(2, ReadCode(Ciphered(mode, Padded(payload, padded + 32, s)), mode))
        << "more padding than needed";
    // Cipher lengths that are no whole number of 32-byte blocks.
    EXPECT_EQ(2, ReadCode(Frame(Bytes(16, 7)), mode));
    EXPECT_EQ(2, ReadCode(Frame(Bytes(48, 7)), mode));
    EXPECT_EQ(2, ReadCode(Frame(Bytes()), mode));
  }
}

TEST(KLicenceFileRead, MalformedCharactersGiveCodecError) {
  const std::string sealed = SealedText(1, {{"a", "1"}});
  ASSERT_EQ(0, ReadCode(sealed, 1));

  std::string lower = sealed;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string cases[] = {
      "",
      "0",
      sealed + " ",
      " " + sealed,
      sealed.substr(0, 10) + "\n" + sealed.substr(10),
      lower,
      sealed.substr(0, 7) + '\0' + sealed.substr(8),
  };
  for (const auto& c : cases) {
    const int code = ReadCode(c, 1);
    EXPECT_EQ(2, code) << "[" << c << "]";
  }
  KLicenceFile reader("", nullptr, 1);
  EXPECT_EQ(1, reader.Deserialize(nullptr, 0));
  char* out = nullptr;
  size_t length = 0;
  EXPECT_EQ(1, reader.Decode(sealed.data(), sealed.size(), nullptr, &length));
  EXPECT_EQ(1, reader.Decode(sealed.data(), sealed.size(), &out, nullptr));
}

// Every single-character change to a sealed text (every other alphabet
// character, and characters outside it) is caught, in every mode.
TEST(KLicenceFileRead, EverySingleCharacterChangeIsDetected) {
  const std::string alphabet = sealing::kBase32Alphabet;
  const char outsiders[] = {'a', ' ', '-', '\0', '\xC3'};
  for (int mode = 0; mode <= 3; ++mode) {
    const std::string sealed =
        SealedText(mode, {{"host.hostname", "WS-ACCOUNTS-07"}, {"host.macaddress", "00-1A-2B-3C-4D-5E"}});
    KLicenceFile reader("", nullptr, mode);
    ASSERT_EQ(0, reader.Deserialize(sealed.data(), sealed.size())) << "mode " << mode;
    for (size_t i = 0; i < sealed.size(); ++i) {
      std::string changed = sealed;
      for (char c : alphabet + std::string(outsiders, sizeof outsiders)) {
        if (c == sealed[i]) continue;
        changed[i] = c;
        ASSERT_NE(0, reader.Deserialize(changed.data(), changed.size()))
            << "mode " << mode << " position " << i << " character " << c;
      }
    }
  }
}

TEST(KLicenceFileRead, TruncatedAndExtendedTextsAreDetected) {
  const std::string sealed = SealedText(1, {{"host.hostname", "WS-ACCOUNTS-07"}});
  KLicenceFile reader("", nullptr, 1);
  ASSERT_EQ(0, reader.Deserialize(sealed.data(), sealed.size()));
  for (size_t length = 0; length < sealed.size(); ++length) {
    ASSERT_NE(0, reader.Deserialize(sealed.data(), length)) << "prefix of " << length;
    const std::string tail = sealed.substr(sealed.size() - length);
    ASSERT_NE(0, reader.Deserialize(tail.data(), tail.size())) << "suffix of " << length;
    const std::string dropped = sealed.substr(0, length) + sealed.substr(length + 1);
    ASSERT_NE(0, reader.Deserialize(dropped.data(), dropped.size())) << "dropped " << length;
  }
  for (char c : std::string(sealing::kBase32Alphabet)) {
    const std::string longer = sealed + c;
    ASSERT_NE(0, reader.Deserialize(longer.data(), longer.size())) << "appended " << c;
  }
}

TEST(KLicenceFileRead, GarbageOfAnyLengthGivesACode) {
  std::mt19937 random(99);
  const std::string alphabet = sealing::kBase32Alphabet;
  for (int mode = 0; mode <= 4; ++mode) {
    KLicenceFile reader("", nullptr, mode);
    for (size_t length = 0; length < 700; ++length) {
      std::string inAlphabet(length, ' '), bytes(length, ' ');
      for (char& c : inAlphabet) c = alphabet[random() % 32];
      for (char& c : bytes) c = static_cast<char>(random());
      const int code = reader.Deserialize(inAlphabet.data(), inAlphabet.size());
      ASSERT_TRUE(code == 2 || code == 3) << "mode " << mode << " [" << inAlphabet << "] " << code;
      ASSERT_NE(0, reader.Deserialize(bytes.data(), bytes.size())) << "mode " << mode;
    }
  }
}

TEST(KLicenceFileRead, FailedReadKeepsTheDocument) {
  KLicenceFile container("", nullptr, 1);
  container.SetKey("kept", "yes");
  EXPECT_NE(0, container.Deserialize("NOT A TEXT", 10));
  const char* value = nullptr;
  ASSERT_EQ(0, container.GetKey("kept", &value));
  EXPECT_STREQ("yes", value);
}

}  // namespace
