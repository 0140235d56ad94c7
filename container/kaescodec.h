// KAESCodec: AES (FIPS-197) over OpenSSL's low-level AES functions, in
// electronic code book, CBC or CFB-128 chaining.
//
// The codec keeps its chaining state between calls: a sequence of Encrypt
// calls forms one chained stream until the next Init or ResetChaining. The
// enciphering and deciphering sides keep separate chaining vectors and CFB
// positions, so one codec can run one stream each way.
//
// Result codes: 0 success; kNotKeyed (-1) no successful Init yet (or the key
// was null); kBadChaining (-2) a chaining code other than 0, 1, 2, output not
// written; kBadLength (-3) a length whose padded size does not fit in 32 bits.
#ifndef TALLYVAR_CONTAINER_KAESCODEC_H_
#define TALLYVAR_CONTAINER_KAESCODEC_H_

#include <openssl/aes.h>

#include <cstdint>

class KAESCodec {
 public:
  enum KeySize { kKey128 = 0, kKey192 = 1, kKey256 = 2 };
  enum Chaining { kEcb = 0, kCbc = 1, kCfb128 = 2 };
  enum Result { kOk = 0, kNotKeyed = -1, kBadChaining = -2, kBadLength = -3 };
  static constexpr int kBlockSize = 16;  // AES block, bytes

  // Zero key schedules and vectors; 128-bit, electronic code book, not keyed.
  KAESCodec();
  virtual ~KAESCodec();
  KAESCodec(const KAESCodec&) = delete;
  KAESCodec& operator=(const KAESCodec&) = delete;

  // keySizeCode 0, 1, 2 selects a 128-, 192-, 256-bit key (key holds 16, 24
  // or 32 bytes); any other code keeps the previous key size. For chaining 1
  // and 2 both chaining vectors are set to the 16 bytes at iv (zero when iv
  // is null); electronic code book leaves them alone. Both CFB positions are
  // reset. Returns 0, or kNotKeyed when key is null (the codec is then not
  // keyed until the next successful Init).
  virtual int Init(int keySizeCode, const uint8_t* key, int chaining, const uint8_t* iv);
  // Both chaining vectors and both CFB positions to zero (not back to the
  // vector given to Init).
  virtual void ResetChaining();
  // One 16-byte block through the current chaining, advancing its side's
  // state. 0, kNotKeyed or kBadChaining (out not written on failure).
  virtual int EncryptBlock(const uint8_t* in, uint8_t* out);
  virtual int DecryptBlock(const uint8_t* in, uint8_t* out);
  // Enciphers *length bytes of in; a final partial block is padded with zero
  // bytes. out must hold *length rounded up to a multiple of 16 bytes; on
  // success *length is that padded length. *length 0 writes nothing.
  // 0, kNotKeyed, kBadChaining or kBadLength (*length above 0xFFFFFFF0);
  // on failure out and *length are not changed.
  virtual int Encrypt(const uint8_t* in, uint8_t* out, uint32_t* length);
  // Deciphers length bytes of in into exactly length bytes of out (a final
  // partial block is zero-padded before deciphering and cut after).
  // 0, kNotKeyed or kBadChaining; on failure out is not written.
  virtual int Decrypt(const uint8_t* in, uint8_t* out, uint32_t length);

 private:
  bool ReadyFor(int chaining) const;

  AES_KEY encKey_;
  AES_KEY decKey_;
  int keySizeCode_;
  int chaining_;
  int keyBits_;
  int encNum_;
  int decNum_;
  uint8_t encIV_[16];
  uint8_t decIV_[16];
  bool keyed_;
};

#endif  // TALLYVAR_CONTAINER_KAESCODEC_H_
