// Ed25519 keys and signatures (RFC 8032, the pure variant). The keys are
// held as their raw bytes; OpenSSL does the work behind the library's one
// private file of OpenSSL calls (licence/cryptoprimitives.cpp).
//
// Keys travel as PEM: the private key as PKCS#8 ("PRIVATE KEY", or
// "ENCRYPTED PRIVATE KEY": PBES2 with PBKDF2-HMAC-SHA256 and AES-256-CBC when
// a passphrase is given), the public key as SubjectPublicKeyInfo ("PUBLIC
// KEY"). Key texts come from files a user hands us, so reading refuses
// anything that is not one Ed25519 key and never echoes the text: no message
// of this module contains key material.
#ifndef TALLYVAR_LICENCE_ED25519_H_
#define TALLYVAR_LICENCE_ED25519_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallyvar::licence {

constexpr size_t kEd25519KeyBytes = 32;
constexpr size_t kEd25519SignatureBytes = 64;
// A key id: the first 8 bytes of SHA-256 over the raw public key, written as
// 16 lower-case hex digits. It names the key a licence or a revocation list
// was signed with, so that a vendor can move to a new key while licences
// signed with the old one stay in the field; it proves nothing by itself.
constexpr size_t kKeyIdBytes = 8;
constexpr size_t kKeyIdDigits = 2 * kKeyIdBytes;
// Longest key file read: a PEM key is a few hundred bytes.
constexpr size_t kMaxKeyFileBytes = 16 * 1024;
// Longest passphrase of a private key, for writing and for reading alike: a
// key encrypted with a passphrase can always be read with it.
constexpr size_t kMaxPassphraseBytes = 4096;

// Results of reading a key text.
enum class KeyReadCode {
  kRead = 0,
  kNotAKey,            // no PEM key of the expected kind, or a damaged one
  kNotEd25519,         // a key of another algorithm
  kPassphraseNeeded,   // an encrypted private key and no passphrase
  kWrongPassphrase,    // the passphrase does not decrypt it
  kWeakKey,            // a public key under which signatures can be made
                       // without the private key (IsWeakPublicKey)
};
// A sentence for each code, with no key material.
const char* KeyReadText(KeyReadCode code);

// True for a public key that no honest key pair has and that lets anybody
// sign: a point of small order (the identity, under which one signature fits
// every message; the point of order 2; those of order 4 and 8) in any of its
// spellings, and any encoding whose y is not below the field prime p (p + 1
// spells the identity). OpenSSL takes all of them. raw: kEd25519KeyBytes.
bool IsWeakPublicKey(const uint8_t* raw);

class Ed25519PublicKey {
 public:
  Ed25519PublicKey() = default;

  // From the 32 raw bytes; false for a weak key.
  static bool FromRaw(const uint8_t* raw, Ed25519PublicKey* key);
  // From a "PUBLIC KEY" PEM text (at most kMaxKeyFileBytes); a weak key is
  // kWeakKey.
  static KeyReadCode FromPem(std::string_view pem, Ed25519PublicKey* key);

  bool Valid() const { return valid_; }
  // True when signature is a valid signature of message under this key.
  bool Verify(std::string_view message, const uint8_t* signature) const;
  // The SubjectPublicKeyInfo PEM text; "" on failure.
  std::string Pem() const;
  // The 32 raw bytes; false on failure.
  bool Raw(uint8_t* raw) const;
  // The key id (kKeyIdDigits hex digits); "" for a key not made or on failure.
  std::string KeyId() const;

 private:
  std::array<uint8_t, kEd25519KeyBytes> raw_ = {};
  bool valid_ = false;
};

// The public keys a verifier holds: every key the vendor has signed with.
using PublicKeys = std::vector<Ed25519PublicKey>;

// The key of keys whose id is keyId, or null.
const Ed25519PublicKey* FindKeyById(const PublicKeys& keys, std::string_view keyId);

// Holds the secret seed, overwritten when the key goes; moved, never copied.
// Its public half is worked out once, when the key is made or read: a desk
// signs thousands of licences with one key.
class Ed25519PrivateKey {
 public:
  Ed25519PrivateKey() = default;
  Ed25519PrivateKey(Ed25519PrivateKey&& other) noexcept;
  Ed25519PrivateKey& operator=(Ed25519PrivateKey&& other) noexcept;
  Ed25519PrivateKey(const Ed25519PrivateKey&) = delete;
  Ed25519PrivateKey& operator=(const Ed25519PrivateKey&) = delete;
  ~Ed25519PrivateKey();

  // A fresh key from OpenSSL's random generator; false on failure.
  static bool Generate(Ed25519PrivateKey* key);
  // From the 32-byte seed (RFC 8032's secret key).
  static bool FromSeed(const uint8_t* seed, Ed25519PrivateKey* key);
  // From a PKCS#8 PEM text (at most kMaxKeyFileBytes); passphrase null for
  // none. An encrypted text without a passphrase is kPassphraseNeeded, a
  // plain text with one is read as it is; a passphrase longer than
  // kMaxPassphraseBytes is kWrongPassphrase.
  static KeyReadCode FromPem(std::string_view pem, const std::string* passphrase,
                             Ed25519PrivateKey* key);

  bool Valid() const { return valid_; }
  // Signs message into signature (kEd25519SignatureBytes); false on failure.
  bool Sign(std::string_view message, uint8_t* signature) const;
  // The public half; false on failure.
  bool PublicKey(Ed25519PublicKey* key) const;
  // The PKCS#8 PEM text, encrypted when passphrase is not null; "" on
  // failure, and for a passphrase longer than kMaxPassphraseBytes. The
  // caller holds the secret: it must go to a file and nowhere else.
  std::string Pem(const std::string* passphrase) const;

 private:
  void Clear();
  // Works out the public half of the seed held; false (and cleared) when
  // that fails.
  bool Complete();

  std::array<uint8_t, kEd25519KeyBytes> seed_ = {};
  std::array<uint8_t, kEd25519KeyBytes> public_ = {};
  bool valid_ = false;
};

}  // namespace tallyvar::licence

#endif  // TALLYVAR_LICENCE_ED25519_H_
