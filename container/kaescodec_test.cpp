#include "container/kaescodec.h"
#include "container/testing/test_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container/klegacyaescodec.h"

namespace {

using test_bytes::Bytes;
using test_bytes::FromHex;
using test_bytes::Sequence;
using test_bytes::Noise;

const Bytes kFipsPlain = FromHex("00112233445566778899aabbccddeeff");

TEST(KAESCodecTest, Fips197Vectors) {
  struct Case {
    int keySizeCode;
    int keyBytes;
    const char* cipher;
  } cases[] = {
      {0, 16, "69c4e0d86a7b0430d8cdb78070b4c55a"},  // C.1 AES-128
      {1, 24, "dda97ca4864cdfe06eaf70a0ec0d7191"},  // C.2 AES-192
      {2, 32, "8ea2b7ca516745bfeafc49904b496089"},  // C.3 AES-256
  };
  for (const Case& c : cases) {
    KAESCodec codec;
    const Bytes key = Sequence(c.keyBytes);
    ASSERT_EQ(codec.Init(c.keySizeCode, key.data(), KAESCodec::kEcb, nullptr), 0);
    Bytes out(16, 0xA5);
    ASSERT_EQ(codec.EncryptBlock(kFipsPlain.data(), out.data()), 0);
    EXPECT_EQ(out, FromHex(c.cipher)) << "key bytes " << c.keyBytes;
    Bytes back(16, 0xA5);
    ASSERT_EQ(codec.DecryptBlock(out.data(), back.data()), 0);
    EXPECT_EQ(back, kFipsPlain) << "key bytes " << c.keyBytes;
  }
}

// Two independent implementations must agree: OpenSSL here, the
// self-contained Rijndael with a 16-byte block there (its one-call form uses
// a zero chaining vector and full-block CFB, the same as CFB-128 from a zero
// vector).
TEST(KAESCodecTest, AgreesWithLegacyCodecInEveryMode) {
  const Bytes plain = Noise(80, 5);
  const Bytes key = Noise(16, 6);
  for (int chaining : {KAESCodec::kEcb, KAESCodec::kCbc, KAESCodec::kCfb128}) {
    KAESCodec codec;
    ASSERT_EQ(codec.Init(0, key.data(), chaining, nullptr), 0);
    Bytes ours(plain.size(), 0xA5);
    uint32_t length = static_cast<uint32_t>(plain.size());
    ASSERT_EQ(codec.Encrypt(plain.data(), ours.data(), &length), 0);
    Bytes legacy(plain.size(), 0x5A);
    KLegacyAESCodec rijndael;
    ASSERT_EQ(rijndael.Encrypt(plain.data(), legacy.data(), static_cast<int>(plain.size()), 0,
                               key.data(), chaining), 0);
    EXPECT_EQ(ours, legacy) << "chaining " << chaining;
  }
}

TEST(KAESCodecTest, RoundTripWithZeroPaddingInEveryModeAndKeySize) {
  const Bytes iv = Noise(16, 77);
  for (int keySizeCode : {0, 1, 2}) {
    const Bytes key = Noise(static_cast<size_t>(16 + 8 * keySizeCode), 31u + keySizeCode);
    for (int chaining : {KAESCodec::kEcb, KAESCodec::kCbc, KAESCodec::kCfb128}) {
      for (uint32_t n : {1u, 15u, 16u, 17u, 64u, 100u}) {
        const Bytes plain = Noise(n, n);
        KAESCodec codec;
        ASSERT_EQ(codec.Init(keySizeCode, key.data(), chaining, iv.data()), 0);
        const uint32_t padded = (n + 15) / 16 * 16;
        Bytes cipher(padded + 16, 0xA5);
        uint32_t length = n;
        ASSERT_EQ(codec.Encrypt(plain.data(), cipher.data(), &length), 0);
        EXPECT_EQ(length, padded);
        EXPECT_EQ(cipher[padded], 0xA5) << "nothing past the padded length";

        KAESCodec reader;
        ASSERT_EQ(reader.Init(keySizeCode, key.data(), chaining, iv.data()), 0);
        Bytes back(padded + 16, 0xA5);
        ASSERT_EQ(reader.Decrypt(cipher.data(), back.data(), padded), 0);
        Bytes expected = plain;
        expected.resize(padded, 0);  // the zero padding comes back
        EXPECT_EQ(Bytes(back.begin(), back.begin() + padded), expected)
            << "key code " << keySizeCode << " chaining " << chaining << " length " << n;
        EXPECT_EQ(back[padded], 0xA5);
      }
    }
  }
}

TEST(KAESCodecTest, EncryptPadsTheFinalBlockWithZeros) {
  const Bytes key = Sequence(32);
  KAESCodec codec;
  ASSERT_EQ(codec.Init(2, key.data(), KAESCodec::kEcb, nullptr), 0);
  Bytes out(32, 0xA5);
  uint32_t length = 0;
  ASSERT_EQ(codec.Encrypt(kFipsPlain.data(), out.data(), &length), 0);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(out, Bytes(32, 0xA5)) << "length 0 writes nothing";

  Bytes plain = Noise(17, 3);
  length = 17;
  ASSERT_EQ(codec.Encrypt(plain.data(), out.data(), &length), 0);
  EXPECT_EQ(length, 32u);
  Bytes second(16, 0);
  second[0] = plain[16];
  Bytes expected(16);
  codec.EncryptBlock(second.data(), expected.data());
  EXPECT_EQ(Bytes(out.begin() + 16, out.end()), expected);
}

TEST(KAESCodecTest, DecryptWritesExactlyLengthBytes) {
  const Bytes key = Sequence(16);
  const Bytes plain = Noise(20, 4);
  for (int chaining : {KAESCodec::kEcb, KAESCodec::kCbc, KAESCodec::kCfb128}) {
    KAESCodec codec;
    ASSERT_EQ(codec.Init(0, key.data(), chaining, nullptr), 0);
    Bytes cipher(32);
    uint32_t length = 20;
    ASSERT_EQ(codec.Encrypt(plain.data(), cipher.data(), &length), 0);
    Bytes back(32, 0xA5);
    ASSERT_EQ(codec.Decrypt(cipher.data(), back.data(), 20), 0);
    EXPECT_EQ(Bytes(back.begin() + 20, back.end()), Bytes(12, 0xA5)) << "chaining " << chaining;
    // CFB turns a cut ciphertext into a cut plaintext; the block modes need
    // the whole last block, which the container guarantees.
    if (chaining == KAESCodec::kCfb128) {
      EXPECT_EQ(Bytes(back.begin(), back.begin() + 20), plain);
    }
  }
}

TEST(KAESCodecTest, ChainingStateCarriesAcrossCallsUntilReset) {
  const Bytes key = Sequence(32);
  const Bytes plain = Noise(48, 9);
  KAESCodec whole;
  ASSERT_EQ(whole.Init(2, key.data(), KAESCodec::kCbc, nullptr), 0);
  Bytes expected(48);
  uint32_t length = 32;
  ASSERT_EQ(whole.Encrypt(plain.data(), expected.data(), &length), 0);

  KAESCodec pieces;
  ASSERT_EQ(pieces.Init(2, key.data(), KAESCodec::kCbc, nullptr), 0);
  Bytes out(48);
  length = 16;
  ASSERT_EQ(pieces.Encrypt(plain.data(), out.data(), &length), 0);
  length = 16;
  ASSERT_EQ(pieces.Encrypt(plain.data() + 16, out.data() + 16, &length), 0);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 32), Bytes(expected.begin(), expected.begin() + 32));

  // After ResetChaining the next block chains on a zero vector again: it
  // enciphers like the first block of a fresh stream.
  pieces.ResetChaining();
  length = 16;
  ASSERT_EQ(pieces.Encrypt(plain.data(), out.data() + 32, &length), 0);
  EXPECT_EQ(Bytes(out.begin() + 32, out.end()), Bytes(expected.begin(), expected.begin() + 16));
}

TEST(KAESCodecTest, SidesKeepSeparateChainingState) {
  const Bytes key = Sequence(16);
  const Bytes plain = Noise(64, 12);
  KAESCodec sender;
  ASSERT_EQ(sender.Init(0, key.data(), KAESCodec::kCfb128, nullptr), 0);
  Bytes cipher(64);
  uint32_t length = 64;
  ASSERT_EQ(sender.Encrypt(plain.data(), cipher.data(), &length), 0);

  // One codec enciphers an unrelated stream while it deciphers this one, a
  // block of each in turn.
  KAESCodec both;
  ASSERT_EQ(both.Init(0, key.data(), KAESCodec::kCfb128, nullptr), 0);
  Bytes back(64), scratch(16);
  for (int block = 0; block < 4; ++block) {
    ASSERT_EQ(both.EncryptBlock(plain.data(), scratch.data()), 0);
    ASSERT_EQ(both.DecryptBlock(cipher.data() + 16 * block, back.data() + 16 * block), 0);
  }
  EXPECT_EQ(back, plain);
}

TEST(KAESCodecTest, UndefinedKeySizeCodeKeepsThePreviousSize) {
  const Bytes key = Sequence(32);
  KAESCodec codec;
  ASSERT_EQ(codec.Init(2, key.data(), KAESCodec::kEcb, nullptr), 0);
  ASSERT_EQ(codec.Init(5, key.data(), KAESCodec::kEcb, nullptr), 0);
  Bytes out(16);
  ASSERT_EQ(codec.EncryptBlock(kFipsPlain.data(), out.data()), 0);
  EXPECT_EQ(out, FromHex("8ea2b7ca516745bfeafc49904b496089")) << "still AES-256";
}

// Refusals leave out and *length as they were. An unkeyed codec would run
// OpenSSL's rounds over a zero-round schedule; an unknown chaining code would
// report success for output it never wrote.
TEST(KAESCodecTest, RefusalsWriteNothing) {
  const Bytes key = Sequence(16);
  const Bytes in(32, 0x11);
  struct Case {
    const char* name;
    bool init;
    const uint8_t* key;
    int chaining;
    uint32_t length;
    int expected;
  } cases[] = {
      {"never keyed", false, nullptr, 0, 32, KAESCodec::kNotKeyed},
      {"null key", true, nullptr, 1, 32, KAESCodec::kNotKeyed},
      {"chaining code 3", true, key.data(), 3, 32, KAESCodec::kBadChaining},
      {"chaining code -1", true, key.data(), -1, 32, KAESCodec::kBadChaining},
      {"padded length beyond 32 bits", true, key.data(), 1, 0xFFFFFFF1u, KAESCodec::kBadLength},
  };
  for (const Case& c : cases) {
    KAESCodec codec;
    if (c.init) {
      EXPECT_EQ(codec.Init(0, c.key, c.chaining, nullptr), c.key ? 0 : KAESCodec::kNotKeyed) << c.name;
    }
    Bytes out(32, 0xA5);
    uint32_t length = c.length;
    EXPECT_EQ(codec.Encrypt(in.data(), out.data(), &length), c.expected) << c.name;
    EXPECT_EQ(length, c.length) << c.name;
    if (c.expected != KAESCodec::kBadLength) {
      EXPECT_EQ(codec.Decrypt(in.data(), out.data(), 32), c.expected) << c.name;
      EXPECT_EQ(codec.EncryptBlock(in.data(), out.data()), c.expected) << c.name;
      EXPECT_EQ(codec.DecryptBlock(in.data(), out.data()), c.expected) << c.name;
    }
    EXPECT_EQ(out, Bytes(32, 0xA5)) << c.name;
  }
}

}  // namespace
