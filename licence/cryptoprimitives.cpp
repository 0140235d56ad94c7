#include "licence/cryptoprimitives.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/params.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>

#include <climits>

#include "licence/opensslowners.h"

namespace tallyvar::licence::crypto {

namespace {

const char kEncryptedLabel[] = "-----BEGIN ENCRYPTED PRIVATE KEY-----";

// OpenSSL's PEM reader and writer pass a passphrase through a buffer of this
// many bytes: the writer silently encrypts with the first 1,024 bytes of a
// longer one, the reader refuses it. So this file encrypts and decrypts
// itself, with the passphrase as it is.
const size_t kOpensslPemPassphraseBytes = 1024;

// The passphrase callback: OpenSSL asks on the terminal when it has none, so
// every read passes one, which refuses.
int NoPassphrase(char* /*buffer*/, int /*size*/, int /*rwflag*/, void* /*user*/) { return -1; }

BioOwner ReadOnlyBio(std::string_view text) {
  return BioOwner(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

PkeyOwner PublicPkey(const uint8_t* publicKey) {
  return PkeyOwner(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey, kEd25519KeyBytes));
}

PkeyOwner PrivatePkey(const uint8_t* seed) {
  return PkeyOwner(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, kEd25519KeyBytes));
}

// The key from its seed and its public half, which must be the seed's: given
// both, OpenSSL takes the public half as it is rather than working it out
// again from the seed (a point multiplication, as dear as the signature).
PkeyOwner KeyPairPkey(const uint8_t* seed, const uint8_t* publicKey) {
  PkeyCtxOwner context(EVP_PKEY_CTX_new_from_name(nullptr, "ED25519", nullptr));
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, const_cast<uint8_t*>(seed), kEd25519KeyBytes),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<uint8_t*>(publicKey), kEd25519KeyBytes),
      OSSL_PARAM_construct_end()};
  EVP_PKEY* key = nullptr;
  if (context == nullptr || EVP_PKEY_fromdata_init(context.get()) != 1 ||
      EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_KEYPAIR, params) != 1)
    return nullptr;
  return PkeyOwner(key);
}

// An encrypted PKCS#8 key, decrypted with the passphrase as it is; a key an
// earlier writer encrypted with only the first 1,024 bytes of a longer
// passphrase reads with the whole passphrase too, so no such key is lost.
PkeyOwner DecryptPkcs8(BIO* bio, const std::string& passphrase) {
  SigOwner sealed(PEM_read_bio_PKCS8(bio, nullptr, NoPassphrase, nullptr));
  if (sealed == nullptr) return nullptr;
  Pkcs8Owner info(PKCS8_decrypt(sealed.get(), passphrase.data(), static_cast<int>(passphrase.size())));
  if (info == nullptr && passphrase.size() > kOpensslPemPassphraseBytes)
    info.reset(PKCS8_decrypt(sealed.get(), passphrase.data(), static_cast<int>(kOpensslPemPassphraseBytes)));
  if (info == nullptr) return nullptr;
  return PkeyOwner(EVP_PKCS82PKEY(info.get()));
}

// PBES2 with PBKDF2-HMAC-SHA256 (OpenSSL's default for PBES2) and
// AES-256-CBC, as "ENCRYPTED PRIVATE KEY" PEM into bio.
bool WriteEncryptedPkcs8(BIO* bio, EVP_PKEY* key, const std::string& passphrase) {
  Pkcs8Owner info(EVP_PKEY2PKCS8(key));
  if (info == nullptr) return false;
  SigOwner sealed(PKCS8_encrypt(-1, EVP_aes_256_cbc(), passphrase.data(), static_cast<int>(passphrase.size()),
                                nullptr, 0, 0, info.get()));
  return sealed != nullptr && PEM_write_bio_PKCS8(bio, sealed.get()) == 1;
}

}  // namespace

bool RandomBytes(uint8_t* bytes, size_t count) { return RAND_bytes(bytes, static_cast<int>(count)) == 1; }

bool Sha256(std::initializer_list<std::string_view> parts, uint8_t (&digest)[kSha256Bytes]) {
  MdCtxOwner context(EVP_MD_CTX_new());
  if (context == nullptr || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return false;
  for (std::string_view part : parts)
    if (EVP_DigestUpdate(context.get(), part.data(), part.size()) != 1) return false;
  unsigned int size = 0;
  return EVP_DigestFinal_ex(context.get(), digest, &size) == 1 && size == kSha256Bytes;
}

bool HmacSha256(std::string_view key, std::string_view message, uint8_t (&mac)[kSha256Bytes]) {
  // HMAC() takes the key's length as an int; a longer key is refused rather
  // than cut.
  if (key.size() > static_cast<size_t>(INT_MAX)) return false;
  unsigned int size = 0;
  const bool made = HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac,
                         &size) != nullptr;
  return made && size == kSha256Bytes;
}

void Cleanse(void* bytes, size_t count) { OPENSSL_cleanse(bytes, count); }

bool SameSecret(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool GenerateSeed(uint8_t* seed) { return RandomBytes(seed, kEd25519KeyBytes); }

bool PublicFromSeed(const uint8_t* seed, uint8_t* publicKey) {
  PkeyOwner key = PrivatePkey(seed);
  size_t size = kEd25519KeyBytes;
  return key != nullptr && EVP_PKEY_get_raw_public_key(key.get(), publicKey, &size) == 1 &&
         size == kEd25519KeyBytes;
}

bool Sign(const uint8_t* seed, const uint8_t* publicKey, std::string_view message, uint8_t* signature) {
  PkeyOwner key = KeyPairPkey(seed, publicKey);
  MdCtxOwner context(EVP_MD_CTX_new());
  size_t size = kEd25519SignatureBytes;
  const bool signed_ =
      key != nullptr && context != nullptr &&
      EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
      EVP_DigestSign(context.get(), signature, &size,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1 &&
      size == kEd25519SignatureBytes;
  ERR_clear_error();
  return signed_;
}

bool Verify(const uint8_t* publicKey, std::string_view message, const uint8_t* signature) {
  PkeyOwner key = PublicPkey(publicKey);
  MdCtxOwner context(EVP_MD_CTX_new());
  const bool valid = key != nullptr && context != nullptr &&
                     EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
                     EVP_DigestVerify(context.get(), signature, kEd25519SignatureBytes,
                                      reinterpret_cast<const unsigned char*>(message.data()),
                                      message.size()) == 1;
  ERR_clear_error();
  return valid;
}

std::string PublicKeyPem(const uint8_t* publicKey) {
  PkeyOwner key = PublicPkey(publicKey);
  BioOwner bio(BIO_new(BIO_s_mem()));
  if (key == nullptr || bio == nullptr || PEM_write_bio_PUBKEY(bio.get(), key.get()) != 1) return std::string();
  return BioText(bio.get());
}

KeyReadCode PublicKeyFromPem(std::string_view pem, uint8_t* publicKey) {
  BioOwner bio = ReadOnlyBio(pem);
  if (bio == nullptr) return KeyReadCode::kNotAKey;
  PkeyOwner read(PEM_read_bio_PUBKEY(bio.get(), nullptr, NoPassphrase, nullptr));
  ERR_clear_error();
  if (read == nullptr) return KeyReadCode::kNotAKey;
  if (EVP_PKEY_get_id(read.get()) != EVP_PKEY_ED25519) return KeyReadCode::kNotEd25519;
  size_t size = kEd25519KeyBytes;
  if (EVP_PKEY_get_raw_public_key(read.get(), publicKey, &size) != 1 || size != kEd25519KeyBytes)
    return KeyReadCode::kNotAKey;
  return KeyReadCode::kRead;
}

std::string PrivateKeyPem(const uint8_t* seed, const std::string* passphrase) {
  PkeyOwner key = PrivatePkey(seed);
  BioOwner bio(BIO_new(BIO_s_mem()));
  if (key == nullptr || bio == nullptr) return std::string();
  const bool written =
      passphrase != nullptr
          ? WriteEncryptedPkcs8(bio.get(), key.get(), *passphrase)
          : PEM_write_bio_PKCS8PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
  ERR_clear_error();
  return written ? BioText(bio.get()) : std::string();
}

KeyReadCode PrivateKeyFromPem(std::string_view pem, const std::string* passphrase, uint8_t* seed) {
  const bool encrypted = pem.find(kEncryptedLabel) != std::string_view::npos;
  if (encrypted && passphrase == nullptr) return KeyReadCode::kPassphraseNeeded;
  BioOwner bio = ReadOnlyBio(pem);
  if (bio == nullptr) return KeyReadCode::kNotAKey;
  PkeyOwner read = encrypted ? DecryptPkcs8(bio.get(), *passphrase)
                             : PkeyOwner(PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassphrase, nullptr));
  ERR_clear_error();
  if (read == nullptr) return encrypted ? KeyReadCode::kWrongPassphrase : KeyReadCode::kNotAKey;
  if (EVP_PKEY_get_id(read.get()) != EVP_PKEY_ED25519) return KeyReadCode::kNotEd25519;
  size_t size = kEd25519KeyBytes;
  if (EVP_PKEY_get_raw_private_key(read.get(), seed, &size) != 1 || size != kEd25519KeyBytes)
    return KeyReadCode::kNotAKey;
  return KeyReadCode::kRead;
}

}  // namespace tallyvar::licence::crypto
