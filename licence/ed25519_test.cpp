#include "licence/ed25519.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <string>

#include "licence/hex.h"
#include "licence/opensslowners.h"

using namespace tallyvar::licence;

namespace {

std::string Bytes(const std::string& hex) {
  std::string bytes(hex.size() / 2, '\0');
  EXPECT_TRUE(FromHex(hex, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size())) << hex;
  return bytes;
}

const uint8_t* Raw(const std::string& bytes) { return reinterpret_cast<const uint8_t*>(bytes.data()); }

// RFC 8032, section 7.1, tests 1 to 3: secret key, public key, message, signature.
struct Vector {
  const char* secret;
  const char* publicKey;
  const char* message;
  const char* signature;
};
const Vector kVectors[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46"
     "bd25bf5f0595bbe24655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c"
     "387b2eaeb4302aeeb00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc659"
     "4a7c15e9716ed28dc027beceea1ec40a"},
};

TEST(Ed25519, SignsAndVerifiesTheRfc8032Vectors) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.secret);
    Ed25519PrivateKey key;
    ASSERT_TRUE(Ed25519PrivateKey::FromSeed(Raw(Bytes(v.secret)), &key));
    Ed25519PublicKey pub;
    ASSERT_TRUE(key.PublicKey(&pub));
    uint8_t raw[kEd25519KeyBytes];
    ASSERT_TRUE(pub.Raw(raw));
    EXPECT_EQ(ToHex(raw, sizeof raw), v.publicKey);

    const std::string message = Bytes(v.message);
    uint8_t signature[kEd25519SignatureBytes];
    ASSERT_TRUE(key.Sign(message, signature));
    EXPECT_EQ(ToHex(signature, sizeof signature), v.signature);

    Ed25519PublicKey fromRaw;
    ASSERT_TRUE(Ed25519PublicKey::FromRaw(Raw(Bytes(v.publicKey)), &fromRaw));
    EXPECT_TRUE(fromRaw.Verify(message, signature));
    signature[kEd25519SignatureBytes - 1] ^= 0x01;
    EXPECT_FALSE(fromRaw.Verify(message, signature));
    signature[kEd25519SignatureBytes - 1] ^= 0x01;
    EXPECT_FALSE(fromRaw.Verify(message + "x", signature));
  }
}

TEST(Ed25519, KeysRoundTripThroughPem) {
  Ed25519PrivateKey key;
  ASSERT_TRUE(Ed25519PrivateKey::Generate(&key));
  Ed25519PublicKey pub;
  ASSERT_TRUE(key.PublicKey(&pub));
  uint8_t signature[kEd25519SignatureBytes];
  ASSERT_TRUE(key.Sign("body", signature));

  Ed25519PublicKey readPub;
  const std::string pubPem = pub.Pem();
  ASSERT_EQ(Ed25519PublicKey::FromPem(pubPem, &readPub), KeyReadCode::kRead);
  EXPECT_TRUE(readPub.Verify("body", signature));

  const std::string passphrase = "correct horse";
  for (const std::string* phrase : {static_cast<const std::string*>(nullptr), &passphrase}) {
    const std::string pem = key.Pem(phrase);
    EXPECT_NE(pem.find(phrase ? "ENCRYPTED PRIVATE KEY" : "BEGIN PRIVATE KEY"), std::string::npos);
    Ed25519PrivateKey read;
    ASSERT_EQ(Ed25519PrivateKey::FromPem(pem, phrase, &read), KeyReadCode::kRead);
    uint8_t again[kEd25519SignatureBytes];
    ASSERT_TRUE(read.Sign("body", again));
    EXPECT_EQ(ToHex(again, sizeof again), ToHex(signature, sizeof signature));  // deterministic
  }
}

// The longest passphrase writes and reads back; one byte more is refused
// both ways, so no key is ever written that cannot be read.
TEST(Ed25519, PassphrasesUpToTheLimitReadBack) {
  Ed25519PrivateKey key;
  ASSERT_TRUE(Ed25519PrivateKey::Generate(&key));
  for (size_t size : {size_t{1}, size_t{1024}, size_t{1025}, kMaxPassphraseBytes}) {
    std::string passphrase(size, 'p');
    passphrase.back() = 'q';
    const std::string pem = key.Pem(&passphrase);
    ASSERT_FALSE(pem.empty()) << size;
    Ed25519PrivateKey read;
    EXPECT_EQ(Ed25519PrivateKey::FromPem(pem, &passphrase, &read), KeyReadCode::kRead) << size;
    std::string shorter = passphrase.substr(0, size - 1);
    EXPECT_EQ(Ed25519PrivateKey::FromPem(pem, &shorter, &read), KeyReadCode::kWrongPassphrase) << size;
  }
  const std::string tooLong(kMaxPassphraseBytes + 1, 'p');
  EXPECT_EQ(key.Pem(&tooLong), "");
  const std::string atLimit(kMaxPassphraseBytes, 'p');
  Ed25519PrivateKey read;
  EXPECT_EQ(Ed25519PrivateKey::FromPem(key.Pem(&atLimit), &tooLong, &read), KeyReadCode::kWrongPassphrase);

  // OpenSSL's own PEM writer, which keygen once used, encrypts with the first
  // 1,024 bytes of a longer passphrase: such a key still reads with the whole.
  BioOwner bio(BIO_new(BIO_s_mem()));
  ASSERT_NE(bio, nullptr);
  const std::string plainPem = key.Pem(nullptr);
  BioOwner plain(BIO_new_mem_buf(plainPem.data(), static_cast<int>(plainPem.size())));
  PkeyOwner pkey(PEM_read_bio_PrivateKey(plain.get(), nullptr, nullptr, nullptr));
  ASSERT_NE(pkey, nullptr);
  ASSERT_EQ(PEM_write_bio_PKCS8PrivateKey(bio.get(), pkey.get(), EVP_aes_256_cbc(),
                                          const_cast<char*>(atLimit.data()),
                                          static_cast<int>(atLimit.size()), nullptr, nullptr),
            1);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  EXPECT_EQ(Ed25519PrivateKey::FromPem(std::string(data, static_cast<size_t>(size)), &atLimit, &read),
            KeyReadCode::kRead);
}

TEST(Ed25519, RefusesWhatIsNotOneEd25519Key) {
  Ed25519PrivateKey key;
  ASSERT_TRUE(Ed25519PrivateKey::Generate(&key));
  Ed25519PublicKey pub;
  ASSERT_TRUE(key.PublicKey(&pub));
  const std::string pubPem = pub.Pem();
  const std::string passphrase = "right", wrong = "wrong";
  const std::string encrypted = key.Pem(&passphrase);

  // Another algorithm's public key (an X25519 one, made the same way).
  PkeyOwner x25519(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"));
  ASSERT_NE(x25519, nullptr);
  BioOwner bio(BIO_new(BIO_s_mem()));
  ASSERT_EQ(PEM_write_bio_PUBKEY(bio.get(), x25519.get()), 1);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  const std::string x25519Pem(data, static_cast<size_t>(size));

  std::string crlf;
  for (char c : pubPem) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);

  struct Case {
    const char* what;
    std::string pem;
    KeyReadCode code;
  };
  const Case publicCases[] = {
      {"empty", "", KeyReadCode::kNotAKey},
      {"CRLF line ends", crlf, KeyReadCode::kRead},
      {"text before the key", "hello\n" + pubPem, KeyReadCode::kNotAKey},
      {"text after the key", pubPem + "more\n", KeyReadCode::kNotAKey},
      {"a private key as the public one", key.Pem(nullptr), KeyReadCode::kNotAKey},
      {"another algorithm", x25519Pem, KeyReadCode::kNotEd25519},
      {"oversized", pubPem + std::string(kMaxKeyFileBytes, '\n'), KeyReadCode::kNotAKey},
  };
  for (const Case& c : publicCases) {
    Ed25519PublicKey read;
    EXPECT_EQ(Ed25519PublicKey::FromPem(c.pem, &read), c.code) << c.what;
    EXPECT_EQ(read.Valid(), c.code == KeyReadCode::kRead) << c.what;
  }

  Ed25519PrivateKey read;
  EXPECT_EQ(Ed25519PrivateKey::FromPem(encrypted, nullptr, &read), KeyReadCode::kPassphraseNeeded);
  EXPECT_EQ(Ed25519PrivateKey::FromPem(encrypted, &wrong, &read), KeyReadCode::kWrongPassphrase);
  EXPECT_EQ(Ed25519PrivateKey::FromPem(pubPem, nullptr, &read), KeyReadCode::kNotAKey);
  EXPECT_FALSE(read.Valid());
}

// The published list of small-order points with their other spellings
// (sign bit set, y + p), and y values from p up: no honest key pair has any
// of them, and under some of them a signature fits every message.
TEST(Ed25519, RefusesWeakPublicKeys) {
  const char* const weak[] = {
      "0000000000000000000000000000000000000000000000000000000000000000",  // y = 0, order 4
      "0000000000000000000000000000000000000000000000000000000000000080",  // its other x
      "0100000000000000000000000000000000000000000000000000000000000000",  // the identity
      "0100000000000000000000000000000000000000000000000000000000000080",  // identity, x = -0
      "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // order 2
      "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",  // order 2, x = -0
      "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",  // order 8
      "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85",
      "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",
      "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa",
      "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // p: y = 0
      "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
      "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // p + 1: the identity
      "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
      "efffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // p + 2
      "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // 2^255 - 1
  };
  for (const char* hex : weak) {
    SCOPED_TRACE(hex);
    const std::string raw = Bytes(hex);
    EXPECT_TRUE(IsWeakPublicKey(Raw(raw)));
    Ed25519PublicKey key;
    EXPECT_FALSE(Ed25519PublicKey::FromRaw(Raw(raw), &key));
    EXPECT_FALSE(key.Valid());

    // The same key as a file would hold it, made by OpenSSL, which takes it.
    PkeyOwner pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, Raw(raw), raw.size()));
    ASSERT_NE(pkey, nullptr);
    BioOwner bio(BIO_new(BIO_s_mem()));
    ASSERT_EQ(PEM_write_bio_PUBKEY(bio.get(), pkey.get()), 1);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    EXPECT_EQ(Ed25519PublicKey::FromPem(std::string(data, static_cast<size_t>(size)), &key),
              KeyReadCode::kWeakKey);
    EXPECT_FALSE(key.Valid());
  }
  // Near misses are ordinary keys: p - 2 and the RFC's first key.
  for (const char* hex : {"ebffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
                          kVectors[0].publicKey}) {
    EXPECT_FALSE(IsWeakPublicKey(Raw(Bytes(hex)))) << hex;
  }
}

}  // namespace
