#include "licence/ed25519.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <cstring>

namespace {

const char kEncryptedLabel[] = "-----BEGIN ENCRYPTED PRIVATE KEY-----";

// The passphrase callback: OpenSSL asks on the terminal when it has none, so
// every read passes one. `user` is the passphrase, or null for none.
int CopyPassphrase(char* buffer, int size, int /*rwflag*/, void* user) {
  const std::string* passphrase = static_cast<const std::string*>(user);
  if (passphrase == nullptr || passphrase->size() > static_cast<size_t>(size)) return -1;
  std::memcpy(buffer, passphrase->data(), passphrase->size());
  return static_cast<int>(passphrase->size());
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

}  // namespace

const char* KeyReadText(KeyReadCode code) {
  switch (code) {
    case KeyReadCode::kRead: return "read";
    case KeyReadCode::kNotAKey: return "not a PEM key of the expected kind";
    case KeyReadCode::kNotEd25519: return "not an Ed25519 key";
    case KeyReadCode::kPassphraseNeeded:
      return "the private key is encrypted: give its passphrase with --passphrase-file";
    case KeyReadCode::kWrongPassphrase: return "the passphrase does not decrypt the private key";
  }
  return "";
}

bool Ed25519PublicKey::FromRaw(const uint8_t* raw, Ed25519PublicKey* key) {
  key->key_.reset(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw, kEd25519KeyBytes));
  return key->Valid();
}

KeyReadCode Ed25519PublicKey::FromPem(std::string_view pem, Ed25519PublicKey* key) {
  key->key_.reset();
  if (pem.size() > kMaxKeyFileBytes) return KeyReadCode::kNotAKey;
  BioOwner bio = ReadOnlyBio(pem);
  if (bio == nullptr) return KeyReadCode::kNotAKey;
  PkeyOwner read(PEM_read_bio_PUBKEY(bio.get(), nullptr, CopyPassphrase, nullptr));
  ERR_clear_error();
  if (read == nullptr) return KeyReadCode::kNotAKey;
  if (EVP_PKEY_get_id(read.get()) != EVP_PKEY_ED25519) return KeyReadCode::kNotEd25519;
  key->key_ = std::move(read);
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
  BioOwner bio = ReadOnlyBio(pem);
  if (bio == nullptr) return KeyReadCode::kNotAKey;
  PkeyOwner read(PEM_read_bio_PrivateKey(bio.get(), nullptr, CopyPassphrase,
                                         const_cast<std::string*>(passphrase)));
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
  if (!Valid() || bio == nullptr) return std::string();
  const int written =
      passphrase != nullptr
          ? PEM_write_bio_PKCS8PrivateKey(bio.get(), key_.get(), EVP_aes_256_cbc(),
                                          const_cast<char*>(passphrase->data()),
                                          static_cast<int>(passphrase->size()), nullptr, nullptr)
          : PEM_write_bio_PKCS8PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0, nullptr,
                                          nullptr);
  if (written != 1) return std::string();
  return BioText(bio.get());
}
