// KLegacyAESCodec: a self-contained Rijndael cipher with block and key sizes
// of 16, 24 or 32 bytes, in electronic code book, CBC or CFB mode. With a
// 16-byte block it is AES (FIPS-197). The one-call Encrypt and Decrypt use a
// block as long as the key: key-size code 2 is Rijndael with a 256-bit key
// and a 256-bit block (the container's mode 2).
//
// Tables (S-box, inverse S-box, the encryption and decryption T-tables, the
// round constants) are computed once from their GF(2^8) definitions.
//
// Result codes: 0 success; -1 no key set up; -2 length not positive or not a
// multiple of the block size; -3 null key; -4 key length not 16, 24 or 32;
// -5 block size not 16, 24 or 32; -6 null input or output.
#ifndef TALLYVAR_CONTAINER_KLEGACYAESCODEC_H_
#define TALLYVAR_CONTAINER_KLEGACYAESCODEC_H_

#include <cstdint>

class KLegacyAESCodec {
 public:
  enum Result {
    kOk = 0,
    kNoKey = -1,
    kBadLength = -2,
    kNullKey = -3,
    kBadKeyLength = -4,
    kBadBlockSize = -5,
    kNullBuffer = -6,
  };
  enum Chaining { kEcb = 0, kCbc = 1, kCfb = 2 };  // other codes: kEcb

  KLegacyAESCodec();
  virtual ~KLegacyAESCodec();

  // Key set-up for keyLength-byte key and blockSize-byte blocks (16, 24, 32
  // each). chain: the first blockSize bytes become the initial chaining
  // vector (zero when null). Derives the enciphering and deciphering round
  // keys. 0, kNullKey, kBadKeyLength or kBadBlockSize; a failure leaves the
  // previous key state untouched.
  int MakeKey(const uint8_t* key, const uint8_t* chain, int keyLength, int blockSize);
  // Running chaining vector back to the initial one.
  void ResetChain();
  // buffer[i] ^= in[i] for i < block size; nothing while no key is set up.
  void XorBlock(uint8_t* buffer, const uint8_t* in);
  // One block of the block size; in and out may be the same array.
  // 0, or kNoKey (out not written).
  int EncryptBlock(const uint8_t* in, uint8_t* out);
  int DecryptBlock(const uint8_t* in, uint8_t* out);

  // One-call encipherment: block b = 24 for keySizeCode 1, 32 for 2, 16 for
  // any other code; key holds b bytes. Re-keys with MakeKey(key, nullptr, b,
  // b), so every call starts from a zero chaining vector. chaining 1 = CBC,
  // 2 = CFB (full-block feedback), anything else electronic code book.
  // length must be a positive multiple of b; out gets exactly length bytes.
  // 0, or kNullKey, kNullBuffer, kBadLength (nothing written).
  int Encrypt(const uint8_t* in, uint8_t* out, int length, int keySizeCode, const uint8_t* key,
              int chaining);
  // The inverse of Encrypt with the same arguments.
  int Decrypt(const uint8_t* in, uint8_t* out, int length, int keySizeCode, const uint8_t* key,
              int chaining);

  int BlockSize() const { return blockSize_; }
  int Rounds() const { return rounds_; }

 private:
  static constexpr int kMaxRounds = 14;
  static constexpr int kMaxColumns = 8;

  // Shared front of Encrypt and Decrypt: block size from the code, arguments
  // checked, re-keyed, chain reset. Sets *block.
  int Prepare(const uint8_t* in, uint8_t* out, int length, int keySizeCode, const uint8_t* key,
              int* block);

  bool keyReady_;
  uint32_t encRoundKeys_[kMaxRounds + 1][kMaxColumns];
  uint32_t decRoundKeys_[kMaxRounds + 1][kMaxColumns];
  int keyLength_;
  int blockSize_;
  int rounds_;
  uint8_t initialChain_[32];
  uint8_t chain_[32];
};

#endif  // TALLYVAR_CONTAINER_KLEGACYAESCODEC_H_
