#include "container/klegacyaescodec.h"
#include "container/testing/test_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

using test_bytes::Bytes;
using test_bytes::FromHex;
using test_bytes::Sequence;
using test_bytes::Noise;

// ---------------------------------------------------------------------------
// Textbook Rijndael, byte by byte, as an oracle for the block and key sizes
// that have no published vector at hand: SubBytes, ShiftRows, MixColumns and
// AddRoundKey on a 4 x Nb state, the S-box found by searching inverses.
uint8_t XTime(uint8_t a) { return static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0)); }
uint8_t GfMul(uint8_t a, uint8_t b) {
  uint8_t p = 0;
  for (; b; b >>= 1, a = XTime(a)) {
    if (b & 1) p ^= a;
  }
  return p;
}
uint8_t SlowSbox(uint8_t x) {
  uint8_t inverse = 0;
  for (int y = 1; y < 256 && x != 0; ++y) {
    if (GfMul(x, static_cast<uint8_t>(y)) == 1) inverse = static_cast<uint8_t>(y);
  }
  uint8_t s = 0x63;
  for (int bit = 0; bit < 8; ++bit) {
    const int v = ((inverse >> bit) ^ (inverse >> ((bit + 4) % 8)) ^ (inverse >> ((bit + 5) % 8)) ^
                   (inverse >> ((bit + 6) % 8)) ^ (inverse >> ((bit + 7) % 8))) & 1;
    s = static_cast<uint8_t>(s ^ (v << bit));
  }
  return s;
}

Bytes ReferenceEncrypt(const Bytes& key, const Bytes& block) {
  const int nk = static_cast<int>(key.size()) / 4;
  const int nb = static_cast<int>(block.size()) / 4;
  const int nr = std::max(nk, nb) + 6;
  uint8_t sbox[256];
  for (int x = 0; x < 256; ++x) sbox[x] = SlowSbox(static_cast<uint8_t>(x));
  // Key schedule as bytes: w[t][row].
  std::vector<std::array<uint8_t, 4>> w(static_cast<size_t>((nr + 1) * nb));
  uint8_t rcon = 1;
  for (int t = 0; t < (nr + 1) * nb; ++t) {
    if (t < nk) {
      for (int r = 0; r < 4; ++r) w[t][r] = key[static_cast<size_t>(4 * t + r)];
      continue;
    }
    std::array<uint8_t, 4> temp = w[t - 1];
    if (t % nk == 0) {
      temp = {static_cast<uint8_t>(sbox[temp[1]] ^ rcon), sbox[temp[2]], sbox[temp[3]], sbox[temp[0]]};
      rcon = XTime(rcon);
    } else if (nk > 6 && t % nk == 4) {
      for (uint8_t& b : temp) b = sbox[b];
    }
    for (int r = 0; r < 4; ++r) w[t][r] = static_cast<uint8_t>(w[t - nk][r] ^ temp[r]);
  }
  const int shift[4] = {0, 1, nb == 8 ? 3 : 2, nb == 8 ? 4 : 3};
  uint8_t s[4][8];
  auto addRoundKey = [&](int round) {
    for (int c = 0; c < nb; ++c) {
      for (int r = 0; r < 4; ++r) s[r][c] ^= w[round * nb + c][r];
    }
  };
  for (int c = 0; c < nb; ++c) {
    for (int r = 0; r < 4; ++r) s[r][c] = block[static_cast<size_t>(4 * c + r)];
  }
  addRoundKey(0);
  for (int round = 1; round <= nr; ++round) {
    for (int r = 0; r < 4; ++r) {
      uint8_t row[8];
      for (int c = 0; c < nb; ++c) row[c] = sbox[s[r][(c + shift[r]) % nb]];
      for (int c = 0; c < nb; ++c) s[r][c] = row[c];
    }
    if (round < nr) {
      for (int c = 0; c < nb; ++c) {
        const uint8_t a0 = s[0][c], a1 = s[1][c], a2 = s[2][c], a3 = s[3][c];
        s[0][c] = static_cast<uint8_t>(GfMul(a0, 2) ^ GfMul(a1, 3) ^ a2 ^ a3);
        s[1][c] = static_cast<uint8_t>(a0 ^ GfMul(a1, 2) ^ GfMul(a2, 3) ^ a3);
        s[2][c] = static_cast<uint8_t>(a0 ^ a1 ^ GfMul(a2, 2) ^ GfMul(a3, 3));
        s[3][c] = static_cast<uint8_t>(GfMul(a0, 3) ^ a1 ^ a2 ^ GfMul(a3, 2));
      }
    }
    addRoundKey(round);
  }
  Bytes out(block.size());
  for (int c = 0; c < nb; ++c) {
    for (int r = 0; r < 4; ++r) out[static_cast<size_t>(4 * c + r)] = s[r][c];
  }
  return out;
}

// ---------------------------------------------------------------------------

TEST(KLegacyAESCodecTest, PublishedVectors) {
  struct Case {
    const char* name;
    int keyBytes;
    int blockBytes;
    const char* plain;
    const char* cipher;
  } cases[] = {
      {"FIPS-197 C.1 AES-128", 16, 16, "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"FIPS-197 C.2 AES-192", 24, 16, "00112233445566778899aabbccddeeff",
       "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"FIPS-197 C.3 AES-256", 32, 16, "00112233445566778899aabbccddeeff",
       "8ea2b7ca516745bfeafc49904b496089"},
      {"Rijndael 256-bit block, 256-bit key", 32, 32,
       "00112233445566778899AABBCCDDEEFF102132435465768798A9BACBDCEDFE0F",
       "288FA9D23D00D9DC0A39B33FA92867C6488B5E0F18A6F74C072078EC815462E6"},
  };
  for (const Case& c : cases) {
    const Bytes key = Sequence(c.keyBytes);
    const Bytes plain = FromHex(c.plain);
    const Bytes cipher = FromHex(c.cipher);
    KLegacyAESCodec codec;
    ASSERT_EQ(codec.MakeKey(key.data(), nullptr, c.keyBytes, c.blockBytes), 0) << c.name;
    Bytes out(plain.size(), 0xA5);
    ASSERT_EQ(codec.EncryptBlock(plain.data(), out.data()), 0) << c.name;
    EXPECT_EQ(out, cipher) << c.name;
    Bytes back(plain.size(), 0xA5);
    ASSERT_EQ(codec.DecryptBlock(cipher.data(), back.data()), 0) << c.name;
    EXPECT_EQ(back, plain) << c.name;
  }
}

TEST(KLegacyAESCodecTest, OneCallEncryptMatchesAesAndRijndael256) {
  // keySizeCode 0: 16-byte key and block, electronic code book: AES-128.
  KLegacyAESCodec codec;
  const Bytes key16 = Sequence(16);
  const Bytes plain16 = FromHex("00112233445566778899aabbccddeeff");
  Bytes out(16, 0xA5);
  ASSERT_EQ(codec.Encrypt(plain16.data(), out.data(), 16, 0, key16.data(), 0), 0);
  EXPECT_EQ(out, FromHex("69c4e0d86a7b0430d8cdb78070b4c55a"));
  // keySizeCode 2: 32-byte key and block.
  const Bytes key32 = Sequence(32);
  const Bytes plain32 = FromHex("00112233445566778899AABBCCDDEEFF102132435465768798A9BACBDCEDFE0F");
  out.assign(32, 0xA5);
  ASSERT_EQ(codec.Encrypt(plain32.data(), out.data(), 32, 2, key32.data(), 0), 0);
  EXPECT_EQ(out, FromHex("288FA9D23D00D9DC0A39B33FA92867C6488B5E0F18A6F74C072078EC815462E6"));
  EXPECT_EQ(codec.BlockSize(), 32);
  EXPECT_EQ(codec.Rounds(), 14);
}

// All nine key/block combinations against the textbook oracle, with the
// round counts Nr = max(Nk, Nb) + 6; exercises the 6-column ShiftRows and the
// key expansion where Nk differs from Nb.
TEST(KLegacyAESCodecTest, EveryKeyAndBlockSizeMatchesTextbookRijndael) {
  for (int keyBytes : {16, 24, 32}) {
    for (int blockBytes : {16, 24, 32}) {
      const Bytes key = Noise(keyBytes, static_cast<uint32_t>(keyBytes * 131 + blockBytes));
      const Bytes plain = Noise(blockBytes, static_cast<uint32_t>(blockBytes * 7 + keyBytes));
      KLegacyAESCodec codec;
      ASSERT_EQ(codec.MakeKey(key.data(), nullptr, keyBytes, blockBytes), 0);
      EXPECT_EQ(codec.Rounds(), std::max(keyBytes, blockBytes) / 4 + 6);
      Bytes out(plain.size(), 0xA5);
      ASSERT_EQ(codec.EncryptBlock(plain.data(), out.data()), 0);
      EXPECT_EQ(out, ReferenceEncrypt(key, plain)) << "key " << keyBytes << " block " << blockBytes;
      Bytes back(plain.size(), 0xA5);
      ASSERT_EQ(codec.DecryptBlock(out.data(), back.data()), 0);
      EXPECT_EQ(back, plain) << "key " << keyBytes << " block " << blockBytes;
    }
  }
}

TEST(KLegacyAESCodecTest, OneCallRoundTripsInEveryModeAndSize) {
  for (int code : {0, 1, 2, 9}) {
    const int b = code == 1 ? 24 : code == 2 ? 32 : 16;
    const Bytes key = Noise(b, static_cast<uint32_t>(code + 1));
    const Bytes plain = Noise(5 * b, static_cast<uint32_t>(code + 100));
    for (int chaining : {0, 1, 2, 7}) {
      KLegacyAESCodec codec;
      Bytes cipher(plain.size(), 0xA5);
      ASSERT_EQ(codec.Encrypt(plain.data(), cipher.data(), static_cast<int>(plain.size()), code,
                              key.data(), chaining), 0);
      EXPECT_NE(cipher, plain);
      Bytes again(plain.size(), 0x5A);
      ASSERT_EQ(codec.Encrypt(plain.data(), again.data(), static_cast<int>(plain.size()), code,
                              key.data(), chaining), 0);
      EXPECT_EQ(again, cipher) << "each call re-keys and restarts the chain; code " << code
                               << " chaining " << chaining;
      Bytes back(plain.size(), 0xA5);
      ASSERT_EQ(codec.Decrypt(cipher.data(), back.data(), static_cast<int>(cipher.size()), code,
                              key.data(), chaining), 0);
      EXPECT_EQ(back, plain) << "code " << code << " chaining " << chaining;
      // In place, both ways.
      Bytes inPlace = plain;
      ASSERT_EQ(codec.Encrypt(inPlace.data(), inPlace.data(), static_cast<int>(inPlace.size()),
                              code, key.data(), chaining), 0);
      EXPECT_EQ(inPlace, cipher) << "in place, code " << code << " chaining " << chaining;
      ASSERT_EQ(codec.Decrypt(inPlace.data(), inPlace.data(), static_cast<int>(inPlace.size()),
                              code, key.data(), chaining), 0);
      EXPECT_EQ(inPlace, plain) << "in place, code " << code << " chaining " << chaining;
    }
  }
}

// The chaining rules, block by block: CBC enciphers plain XOR previous
// cipher (zero before the first), CFB XORs plain onto the enciphered previous
// cipher (the enciphered zero block first).
TEST(KLegacyAESCodecTest, ChainingFollowsCbcAndCfb) {
  const Bytes key = Noise(32, 7);
  const Bytes plain = Noise(96, 8);
  KLegacyAESCodec codec;
  Bytes ecb(96), cbc(96), cfb(96);
  ASSERT_EQ(codec.Encrypt(plain.data(), ecb.data(), 96, 2, key.data(), 0), 0);
  ASSERT_EQ(codec.Encrypt(plain.data(), cbc.data(), 96, 2, key.data(), 1), 0);
  ASSERT_EQ(codec.Encrypt(plain.data(), cfb.data(), 96, 2, key.data(), 2), 0);
  EXPECT_TRUE(std::equal(cbc.begin(), cbc.begin() + 32, ecb.begin())) << "CBC block 0 is ECB";

  KLegacyAESCodec single;
  ASSERT_EQ(single.MakeKey(key.data(), nullptr, 32, 32), 0);
  const Bytes zero(32, 0);
  uint8_t expected[32];
  for (int block = 0; block < 3; ++block) {
    const uint8_t* p = plain.data() + 32 * block;
    const uint8_t* previousCbc = block == 0 ? zero.data() : cbc.data() + 32 * (block - 1);
    const uint8_t* previousCfb = block == 0 ? zero.data() : cfb.data() + 32 * (block - 1);
    uint8_t mixed[32];
    for (int i = 0; i < 32; ++i) mixed[i] = static_cast<uint8_t>(p[i] ^ previousCbc[i]);
    single.EncryptBlock(mixed, expected);
    EXPECT_EQ(0, std::memcmp(expected, cbc.data() + 32 * block, 32)) << "CBC block " << block;
    single.EncryptBlock(previousCfb, expected);
    for (int i = 0; i < 32; ++i) expected[i] ^= p[i];
    EXPECT_EQ(0, std::memcmp(expected, cfb.data() + 32 * block, 32)) << "CFB block " << block;
  }
}

TEST(KLegacyAESCodecTest, BadArgumentsWriteNothing) {
  const Bytes key = Sequence(32);
  const Bytes in(64, 0x11);
  struct Case {
    const char* name;
    int length;
    int code;
    bool nullKey;
    bool nullOut;
    int expected;
  } cases[] = {
      {"length 0", 0, 2, false, false, KLegacyAESCodec::kBadLength},
      {"length 33 with 32-byte blocks", 33, 2, false, false, KLegacyAESCodec::kBadLength},
      {"length 24 with 16-byte blocks", 24, 0, false, false, KLegacyAESCodec::kBadLength},
      {"negative multiple of the block", -32, 2, false, false, KLegacyAESCodec::kBadLength},
      {"null key", 32, 2, true, false, KLegacyAESCodec::kNullKey},
      {"null output", 32, 2, false, true, KLegacyAESCodec::kNullBuffer},
  };
  for (const Case& c : cases) {
    KLegacyAESCodec codec;
    Bytes out(64, 0xA5);
    const uint8_t* k = c.nullKey ? nullptr : key.data();
    uint8_t* o = c.nullOut ? nullptr : out.data();
    EXPECT_EQ(codec.Encrypt(in.data(), o, c.length, c.code, k, 1), c.expected) << c.name;
    EXPECT_EQ(codec.Decrypt(in.data(), o, c.length, c.code, k, 1), c.expected) << c.name;
    EXPECT_EQ(out, Bytes(64, 0xA5)) << c.name;
  }
}

TEST(KLegacyAESCodecTest, KeySetUpErrorsKeepThePreviousKey) {
  KLegacyAESCodec codec;
  uint8_t out[32];
  std::memset(out, 0xA5, sizeof out);
  const Bytes block(32, 0x42);
  EXPECT_EQ(codec.EncryptBlock(block.data(), out), KLegacyAESCodec::kNoKey);
  EXPECT_EQ(codec.DecryptBlock(block.data(), out), KLegacyAESCodec::kNoKey);
  uint8_t buffer[32];
  std::memset(buffer, 0x33, sizeof buffer);
  codec.XorBlock(buffer, block.data());
  EXPECT_EQ(buffer[0], 0x33) << "XorBlock does nothing without a key";
  EXPECT_EQ(out[0], 0xA5);

  const Bytes key = Sequence(32);
  ASSERT_EQ(codec.MakeKey(key.data(), nullptr, 32, 32), 0);
  uint8_t before[32];
  codec.EncryptBlock(block.data(), before);
  EXPECT_EQ(codec.MakeKey(nullptr, nullptr, 16, 16), KLegacyAESCodec::kNullKey);
  EXPECT_EQ(codec.MakeKey(key.data(), nullptr, 20, 16), KLegacyAESCodec::kBadKeyLength);
  EXPECT_EQ(codec.MakeKey(key.data(), nullptr, 16, 40), KLegacyAESCodec::kBadBlockSize);
  uint8_t after[32];
  ASSERT_EQ(codec.EncryptBlock(block.data(), after), 0);
  EXPECT_EQ(0, std::memcmp(before, after, 32));
  EXPECT_EQ(codec.BlockSize(), 32);
}

TEST(KLegacyAESCodecTest, XorBlockCoversExactlyOneBlock) {
  const Bytes key = Sequence(16);
  const Bytes in = Noise(32, 99);
  KLegacyAESCodec codec;
  ASSERT_EQ(codec.MakeKey(key.data(), nullptr, 16, 24), 0);
  uint8_t buffer[32] = {};
  codec.XorBlock(buffer, in.data());
  EXPECT_EQ(0, std::memcmp(buffer, in.data(), 24));
  EXPECT_EQ(buffer[24], 0) << "only the block size is XORed";
}

}  // namespace
