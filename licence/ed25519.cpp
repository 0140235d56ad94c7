#include "licence/ed25519.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>

#include <memory>

namespace {

const char kEncryptedLabel[] = "-----BEGIN ENCRYPTED PRIVATE KEY-----";

// The passphrase callback: OpenSSL asks on the terminal when it has none, so
// every read passes one, which refuses.
int NoPassphrase(char* /*buffer*/, int /*size*/, int /*rwflag*/, void* /*user*/) { return -1; }

// OpenSSL's PEM reader and writer pass a passphrase through a buffer of this
// many bytes: the writer silently encrypts with the first 1,024 bytes of a
// longer one, the reader refuses it. So this module encrypts and decrypts
// itself, with the passphrase as it is.
const size_t kOpensslPemPassphraseBytes = 1024;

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

BioOwner ReadOnlyBio(std::string_view text) {
  return BioOwner(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

// Line ends as LF, so that a text saved with CRLF compares as the same PEM.
std::string WithoutCarriageReturns(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

// The y coordinates of the eight points of small order, as 32 little-endian
// bytes with the top bit (the sign of x) clear; the comparison ignores that
// bit, so each line stands for both spellings. The four with y < p are the
// canonical ones; p - 1 + p does not fit in 255 bits, but 0 + p and 1 + p do.
const uint8_t kSmallOrderY[][kEd25519KeyBytes] = {
    // y = 0: the two points of order 4
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    // y = 1: the identity (order 1)
    {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    // y = p - 1: the point of order 2
    {0xec, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    // y and -y of the four points of order 8
    {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4, 0x89, 0xf2, 0xef, 0x98, 0xf0,
     0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6, 0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x05},
    {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b, 0x76, 0x0d, 0x10, 0x67, 0x0f,
     0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39, 0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0x7a},
};

// y (the key without its top bit) >= p = 2^255 - 19: bytes 1 to 30 all 0xff,
// the last 0x7f and the first at least 0xed.
bool IsAtLeastFieldPrime(const uint8_t* raw) {
  if (raw[0] < 0xed || (raw[kEd25519KeyBytes - 1] & 0x7f) != 0x7f) return false;
  for (size_t i = 1; i + 1 < kEd25519KeyBytes; ++i)
    if (raw[i] != 0xff) return false;
  return true;
}

bool HasSmallOrderY(const uint8_t* raw) {
  for (const auto& y : kSmallOrderY) {
    uint8_t differ = (raw[kEd25519KeyBytes - 1] & 0x7f) ^ y[kEd25519KeyBytes - 1];
    for (size_t i = 0; i + 1 < kEd25519KeyBytes; ++i) differ |= raw[i] ^ y[i];
    if (differ == 0) return true;
  }
  return false;
}

}  // namespace

bool IsWeakPublicKey(const uint8_t* raw) { return IsAtLeastFieldPrime(raw) || HasSmallOrderY(raw); }

const char* KeyReadText(KeyReadCode code) {
  switch (code) {
    case KeyReadCode::kRead: return "read";
    case KeyReadCode::kNotAKey: return "not a PEM key of the expected kind";
    case KeyReadCode::kNotEd25519: return "not an Ed25519 key";
    case KeyReadCode::kPassphraseNeeded:
      return "the private key is encrypted: give its passphrase with --passphrase-file";
    case KeyReadCode::kWrongPassphrase: return "the passphrase does not decrypt the private key";
    case KeyReadCode::kWeakKey:
      return "a weak public key (a point of small order, or not in its canonical encoding)";
  }
  return "";
}

bool Ed25519PublicKey::FromRaw(const uint8_t* raw, Ed25519PublicKey* key) {
  key->key_.reset();
  if (IsWeakPublicKey(raw)) return false;
  key->key_.reset(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw, kEd25519KeyBytes));
  return key->Valid();
}

KeyReadCode Ed25519PublicKey::FromPem(std::string_view pem, Ed25519PublicKey* key) {
  key->key_.reset();
  if (pem.size() > kMaxKeyFileBytes) return KeyReadCode::kNotAKey;
  BioOwner bio = ReadOnlyBio(pem);
  if (bio == nullptr) return KeyReadCode::kNotAKey;
  PkeyOwner read(PEM_read_bio_PUBKEY(bio.get(), nullptr, NoPassphrase, nullptr));
  ERR_clear_error();
  if (read == nullptr) return KeyReadCode::kNotAKey;
  if (EVP_PKEY_get_id(read.get()) != EVP_PKEY_ED25519) return KeyReadCode::kNotEd25519;
  key->key_ = std::move(read);
  uint8_t raw[kEd25519KeyBytes];
  if (!key->Raw(raw) || IsWeakPublicKey(raw)) {
    key->key_.reset();
    return KeyReadCode::kWeakKey;
  }
  // One spelling: exactly the text this module writes (any line ends), so
  // that nothing can ride along before or after the key.
  if (WithoutCarriageReturns(pem) != key->Pem()) {
    key->key_.reset();
    return KeyReadCode::kNotAKey;
  }
  return KeyReadCode::kRead;
}

bool Ed25519PublicKey::Verify(std::string_view message, const uint8_t* signature) const {
  if (!Valid()) return false;
  MdCtxOwner context(EVP_MD_CTX_new());
  if (context == nullptr ||
      EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1)
    return false;
  const bool valid = EVP_DigestVerify(context.get(), signature, kEd25519SignatureBytes,
                                      reinterpret_cast<const unsigned char*>(message.data()),
                                      message.size()) == 1;
  ERR_clear_error();
  return valid;
}

std::string Ed25519PublicKey::Pem() const {
  BioOwner bio(BIO_new(BIO_s_mem()));
  if (!Valid() || bio == nullptr || PEM_write_bio_PUBKEY(bio.get(), key_.get()) != 1)
    return std::string();
  return BioText(bio.get());
}

bool Ed25519PublicKey::Raw(uint8_t* raw) const {
  size_t size = kEd25519KeyBytes;
  return Valid() && EVP_PKEY_get_raw_public_key(key_.get(), raw, &size) == 1 &&
         size == kEd25519KeyBytes;
}

bool Ed25519PrivateKey::Generate(Ed25519PrivateKey* key) {
  key->key_.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  return key->Valid();
}

bool Ed25519PrivateKey::FromSeed(const uint8_t* seed, Ed25519PrivateKey* key) {
  key->key_.reset(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, kEd25519KeyBytes));
  return key->Valid();
}

KeyReadCode Ed25519PrivateKey::FromPem(std::string_view pem, const std::string* passphrase,
                                       Ed25519PrivateKey* key) {
  key->key_.reset();
  if (pem.size() > kMaxKeyFileBytes) return KeyReadCode::kNotAKey;
  const bool encrypted = pem.find(kEncryptedLabel) != std::string_view::npos;
  if (encrypted && passphrase == nullptr) return KeyReadCode::kPassphraseNeeded;
  if (encrypted && passphrase->size() > kMaxPassphraseBytes) return KeyReadCode::kWrongPassphrase;
  BioOwner bio = ReadOnlyBio(pem);
  if (bio == nullptr) return KeyReadCode::kNotAKey;
  PkeyOwner read = encrypted ? DecryptPkcs8(bio.get(), *passphrase)
                             : PkeyOwner(PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassphrase, nullptr));
  ERR_clear_error();
  if (read == nullptr) return encrypted ? KeyReadCode::kWrongPassphrase : KeyReadCode::kNotAKey;
  if (EVP_PKEY_get_id(read.get()) != EVP_PKEY_ED25519) return KeyReadCode::kNotEd25519;
  key->key_ = std::move(read);
  return KeyReadCode::kRead;
}

bool Ed25519PrivateKey::Sign(std::string_view message, uint8_t* signature) const {
  if (!Valid()) return false;
  MdCtxOwner context(EVP_MD_CTX_new());
  size_t size = kEd25519SignatureBytes;
  const bool signed_ =
      context != nullptr &&
      EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) == 1 &&
      EVP_DigestSign(context.get(), signature, &size,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1 &&
      size == kEd25519SignatureBytes;
  ERR_clear_error();
  return signed_;
}

bool Ed25519PrivateKey::PublicKey(Ed25519PublicKey* key) const {
  uint8_t raw[kEd25519KeyBytes];
  size_t size = sizeof raw;
  return Valid() && EVP_PKEY_get_raw_public_key(key_.get(), raw, &size) == 1 &&
         size == kEd25519KeyBytes && Ed25519PublicKey::FromRaw(raw, key);
}

std::string Ed25519PrivateKey::Pem(const std::string* passphrase) const {
  BioOwner bio(BIO_new(BIO_s_mem()));
  if (!Valid() || bio == nullptr || (passphrase != nullptr && passphrase->size() > kMaxPassphraseBytes))
    return std::string();
  const bool written =
      passphrase != nullptr
          ? WriteEncryptedPkcs8(bio.get(), key_.get(), *passphrase)
          : PEM_write_bio_PKCS8PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
  ERR_clear_error();
  if (!written) return std::string();
  return BioText(bio.get());
}
