#include "licence/ed25519.h"

#include <algorithm>
#include <utility>

#include "licence/cryptoprimitives.h"
#include "licence/hex.h"

namespace tallyvar::licence {

namespace {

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
  key->valid_ = !IsWeakPublicKey(raw);
  if (key->valid_) std::copy(raw, raw + kEd25519KeyBytes, key->raw_.begin());
  return key->valid_;
}

KeyReadCode Ed25519PublicKey::FromPem(std::string_view pem, Ed25519PublicKey* key) {
  key->valid_ = false;
  if (pem.size() > kMaxKeyFileBytes) return KeyReadCode::kNotAKey;
  uint8_t raw[kEd25519KeyBytes];
  if (const KeyReadCode code = crypto::PublicKeyFromPem(pem, raw); code != KeyReadCode::kRead) return code;
  if (!FromRaw(raw, key)) return KeyReadCode::kWeakKey;
  // One spelling: exactly the text this module writes (any line ends), so
  // that nothing can ride along before or after the key.
  if (WithoutCarriageReturns(pem) != key->Pem()) {
    key->valid_ = false;
    return KeyReadCode::kNotAKey;
  }
  return KeyReadCode::kRead;
}

bool Ed25519PublicKey::Verify(std::string_view message, const uint8_t* signature) const {
  return valid_ && crypto::Verify(raw_.data(), message, signature);
}

std::string Ed25519PublicKey::Pem() const { return valid_ ? crypto::PublicKeyPem(raw_.data()) : std::string(); }

bool Ed25519PublicKey::Raw(uint8_t* raw) const {
  if (valid_) std::copy(raw_.begin(), raw_.end(), raw);
  return valid_;
}

std::string Ed25519PublicKey::KeyId() const {
  uint8_t digest[crypto::kSha256Bytes];
  if (!valid_ ||
      !crypto::Sha256({std::string_view(reinterpret_cast<const char*>(raw_.data()), raw_.size())}, digest))
    return std::string();
  return ToHex(digest, kKeyIdBytes);
}

const Ed25519PublicKey* FindKeyById(const PublicKeys& keys, std::string_view keyId) {
  for (const Ed25519PublicKey& key : keys)
    if (key.KeyId() == keyId) return &key;
  return nullptr;
}

Ed25519PrivateKey::Ed25519PrivateKey(Ed25519PrivateKey&& other) noexcept { *this = std::move(other); }

Ed25519PrivateKey& Ed25519PrivateKey::operator=(Ed25519PrivateKey&& other) noexcept {
  if (this != &other) {
    seed_ = other.seed_;
    public_ = other.public_;
    valid_ = other.valid_;
    other.Clear();
  }
  return *this;
}

Ed25519PrivateKey::~Ed25519PrivateKey() { Clear(); }

void Ed25519PrivateKey::Clear() {
  crypto::Cleanse(seed_.data(), seed_.size());
  public_ = {};
  valid_ = false;
}

bool Ed25519PrivateKey::Complete() {
  valid_ = crypto::PublicFromSeed(seed_.data(), public_.data());
  if (!valid_) Clear();
  return valid_;
}

bool Ed25519PrivateKey::Generate(Ed25519PrivateKey* key) {
  key->Clear();
  return crypto::GenerateSeed(key->seed_.data()) ? key->Complete() : false;
}

bool Ed25519PrivateKey::FromSeed(const uint8_t* seed, Ed25519PrivateKey* key) {
  std::copy(seed, seed + kEd25519KeyBytes, key->seed_.begin());
  return key->Complete();
}

KeyReadCode Ed25519PrivateKey::FromPem(std::string_view pem, const std::string* passphrase,
                                       Ed25519PrivateKey* key) {
  key->Clear();
  if (pem.size() > kMaxKeyFileBytes) return KeyReadCode::kNotAKey;
  if (passphrase != nullptr && passphrase->size() > kMaxPassphraseBytes &&
      pem.find("ENCRYPTED PRIVATE KEY") != std::string_view::npos)
    return KeyReadCode::kWrongPassphrase;
  const KeyReadCode code = crypto::PrivateKeyFromPem(pem, passphrase, key->seed_.data());
  if (code != KeyReadCode::kRead) {
    key->Clear();
    return code;
  }
  return key->Complete() ? KeyReadCode::kRead : KeyReadCode::kNotAKey;
}

bool Ed25519PrivateKey::Sign(std::string_view message, uint8_t* signature) const {
  return valid_ && crypto::Sign(seed_.data(), public_.data(), message, signature);
}

bool Ed25519PrivateKey::PublicKey(Ed25519PublicKey* key) const {
  return valid_ && Ed25519PublicKey::FromRaw(public_.data(), key);
}

std::string Ed25519PrivateKey::Pem(const std::string* passphrase) const {
  if (!valid_ || (passphrase != nullptr && passphrase->size() > kMaxPassphraseBytes)) return std::string();
  return crypto::PrivateKeyPem(seed_.data(), passphrase);
}

}  // namespace tallyvar::licence
