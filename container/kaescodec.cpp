#include "container/kaescodec.h"

#include <cstring>

namespace {

constexpr int kBlock = KAESCodec::kBlockSize;

}  // namespace

KAESCodec::KAESCodec()
    : keySizeCode_(kKey128), chaining_(kEcb), keyBits_(128), encNum_(0), decNum_(0),
      keyed_(false) {
  std::memset(&encKey_, 0, sizeof encKey_);
  std::memset(&decKey_, 0, sizeof decKey_);
  std::memset(encIV_, 0, sizeof encIV_);
  std::memset(decIV_, 0, sizeof decIV_);
}

KAESCodec::~KAESCodec() = default;

int KAESCodec::Init(int keySizeCode, const uint8_t* key, int chaining, const uint8_t* iv) {
  keySizeCode_ = keySizeCode;
  chaining_ = chaining;
  if (keySizeCode >= kKey128 && keySizeCode <= kKey256) keyBits_ = 128 + 64 * keySizeCode;
  if (chaining == kCbc || chaining == kCfb128) {
    if (iv != nullptr) {
      std::memcpy(encIV_, iv, sizeof encIV_);
      std::memcpy(decIV_, iv, sizeof decIV_);
    } else {
      std::memset(encIV_, 0, sizeof encIV_);
      std::memset(decIV_, 0, sizeof decIV_);
    }
  }
  encNum_ = 0;
  decNum_ = 0;
  // A zeroed schedule has zero rounds, which OpenSSL's block functions do not
  // guard against: an unkeyed codec must refuse to run instead.
  keyed_ = key != nullptr && AES_set_encrypt_key(key, keyBits_, &encKey_) == 0 &&
           AES_set_decrypt_key(key, keyBits_, &decKey_) == 0;
  return keyed_ ? kOk : kNotKeyed;
}

void KAESCodec::ResetChaining() {
  std::memset(encIV_, 0, sizeof encIV_);
  std::memset(decIV_, 0, sizeof decIV_);
  encNum_ = 0;
  decNum_ = 0;
}

bool KAESCodec::ReadyFor(int chaining) const {
  return keyed_ && chaining >= kEcb && chaining <= kCfb128;
}

int KAESCodec::EncryptBlock(const uint8_t* in, uint8_t* out) {
  if (!keyed_) return kNotKeyed;
  switch (chaining_) {
    case kEcb:
      AES_encrypt(in, out, &encKey_);
      return kOk;
    case kCbc:
      AES_cbc_encrypt(in, out, kBlock, &encKey_, encIV_, AES_ENCRYPT);
      return kOk;
    case kCfb128:
      AES_cfb128_encrypt(in, out, kBlock, &encKey_, encIV_, &encNum_, AES_ENCRYPT);
      return kOk;
    default:
      return kBadChaining;
  }
}

int KAESCodec::DecryptBlock(const uint8_t* in, uint8_t* out) {
  if (!keyed_) return kNotKeyed;
  switch (chaining_) {
    case kEcb:
      AES_decrypt(in, out, &decKey_);
      return kOk;
    case kCbc:
      AES_cbc_encrypt(in, out, kBlock, &decKey_, decIV_, AES_DECRYPT);
      return kOk;
    case kCfb128:
      // CFB runs the forward cipher both ways: the encryption schedule.
      AES_cfb128_encrypt(in, out, kBlock, &encKey_, decIV_, &decNum_, AES_DECRYPT);
      return kOk;
    default:
      return kBadChaining;
  }
}

int KAESCodec::Encrypt(const uint8_t* in, uint8_t* out, uint32_t* length) {
  if (!keyed_) return kNotKeyed;
  if (!ReadyFor(chaining_)) return kBadChaining;
  // The padded length must still fit in *length.
  if (*length > 0xFFFFFFFFu - (kBlock - 1)) return kBadLength;
  const uint32_t total = *length;
  const uint32_t blocks = (total + kBlock - 1) / kBlock;
  for (uint32_t b = 0; b < blocks; ++b) {
    uint8_t work[kBlock] = {};
    const uint32_t offset = b * kBlock;
    const uint32_t take = total - offset < uint32_t{kBlock} ? total - offset : uint32_t{kBlock};
    std::memcpy(work, in + offset, take);
    EncryptBlock(work, out + offset);
  }
  *length = blocks * kBlock;
  return kOk;
}

int KAESCodec::Decrypt(const uint8_t* in, uint8_t* out, uint32_t length) {
  if (!keyed_) return kNotKeyed;
  if (!ReadyFor(chaining_)) return kBadChaining;
  const uint32_t blocks = length / kBlock + (length % kBlock != 0 ? 1 : 0);
  for (uint32_t b = 0; b < blocks; ++b) {
    uint8_t work[kBlock] = {};
    uint8_t result[kBlock];
    const uint32_t offset = b * kBlock;
    const uint32_t take = length - offset < uint32_t{kBlock} ? length - offset : uint32_t{kBlock};
    std::memcpy(work, in + offset, take);
    DecryptBlock(work, result);
    std::memcpy(out + offset, result, take);
  }
  return kOk;
}
