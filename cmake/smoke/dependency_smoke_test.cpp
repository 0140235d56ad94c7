// Calls each third-party library the way the product will: zlib's compress2
// at level 9 and back, TinyXML parse and print, OpenSSL's low-level AES.
#include <openssl/aes.h>
#include <tinyxml.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<unsigned char> FromHex(const char* hex) {
  std::vector<unsigned char> out;
  for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) out.push_back(static_cast<unsigned char>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
  return out;
}

TEST(DependencySmoke, ZlibCompressesAtLevelNineAndInflatesBack) {
  std::string text;
  for (int i = 0; i < 50; ++i) text += "<key name=\"host.hostname\" value=\"BUILD-HOST\" />\n";
  std::vector<Bytef> packed(compressBound(text.size()));
  uLongf packedSize = packed.size();
  ASSERT_EQ(Z_OK, compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(text.data()), text.size(), 9));
  EXPECT_LT(packedSize, text.size() / 4);

  std::vector<Bytef> unpacked(text.size() + 16, 0xA5);
  uLongf unpackedSize = unpacked.size();
  ASSERT_EQ(Z_OK, uncompress(unpacked.data(), &unpackedSize, packed.data(), packedSize));
  EXPECT_EQ(text, std::string(reinterpret_cast<char*>(unpacked.data()), unpackedSize));
}

TEST(DependencySmoke, TinyXmlParsesAndPrintsWithFourSpaceIndent) {
  TiXmlDocument doc;
  doc.Parse("<collection><keys><key name=\"a\" value=\"1\"/></keys></collection>");
  ASSERT_FALSE(doc.Error()) << doc.ErrorDesc();
  TiXmlElement* key = doc.FirstChildElement("collection")->FirstChildElement("keys")->FirstChildElement("key");
  ASSERT_NE(nullptr, key);
  EXPECT_STREQ("1", key->Attribute("value"));

  TiXmlPrinter printer;
  doc.Accept(&printer);
  EXPECT_STREQ(
      "<collection>\n"
      "    <keys>\n"
      "        <key name=\"a\" value=\"1\" />\n"
      "    </keys>\n"
      "</collection>\n",
      printer.CStr());
}

TEST(DependencySmoke, OpenSslAes256MatchesFips197) {
  // FIPS-197 appendix C.3.
  const auto key = FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  const auto plain = FromHex("00112233445566778899aabbccddeeff");
  const auto expected = FromHex("8ea2b7ca516745bfeafc49904b496089");
  AES_KEY schedule;
  ASSERT_EQ(0, AES_set_encrypt_key(key.data(), 256, &schedule));
  unsigned char out[16];
  std::memset(out, 0xA5, sizeof out);
  AES_encrypt(plain.data(), out, &schedule);
  EXPECT_EQ(expected, std::vector<unsigned char>(out, out + 16));
}

}  // namespace
