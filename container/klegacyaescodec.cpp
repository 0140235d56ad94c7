#include "container/klegacyaescodec.h"

#include <cstring>

namespace {

// ---------------------------------------------------------------------------
// Tables, computed once from their definitions in GF(2^8) modulo the Rijndael
// polynomial m(x) = x^8 + x^4 + x^3 + x + 1 (0x11B).

uint8_t Mul(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  while (b != 0) {
    if (b & 1u) product ^= a;
    a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80u) ? 0x1Bu : 0u));  // a * x mod m(x)
    b >>= 1;
  }
  return product;
}

uint8_t RotateLeft8(uint8_t v, int n) { return static_cast<uint8_t>(v << n | v >> (8 - n)); }
uint32_t RotateRight32(uint32_t v, int n) { return v >> n | v << (32 - n); }

uint32_t Word(uint8_t b3, uint8_t b2, uint8_t b1, uint8_t b0) {
  return uint32_t{b3} << 24 | uint32_t{b2} << 16 | uint32_t{b1} << 8 | b0;
}

struct Tables {
  uint8_t sbox[256];
  uint8_t inverseSbox[256];
  // te[k][x]: S-box output times the MixColumns column (2, 1, 1, 3), rotated
  // right by 8k bits, for the byte of row k. td likewise with InvMixColumns
  // (14, 9, 13, 11) over the inverse S-box.
  uint32_t te[4][256];
  uint32_t td[4][256];
  // Powers of x: rcon[i] = x^i. (Nr + 1) * Nb / Nk <= 120 / 4 = 30 are used.
  uint8_t rcon[30];

  Tables() {
    // Multiplicative inverses through a generator: 3 generates the nonzero
    // elements, so inverse(3^i) = 3^(255 - i).
    uint8_t power[255];
    uint8_t logarithm[256] = {};
    uint8_t p = 1;
    for (int i = 0; i < 255; ++i) {
      power[i] = p;
      logarithm[p] = static_cast<uint8_t>(i);
      p = Mul(p, 3);
    }
    for (int x = 0; x < 256; ++x) {
      const uint8_t inverse = x == 0 ? 0 : power[(255 - logarithm[x]) % 255];
      // Affine map over GF(2): b ^ rotl1 ^ rotl2 ^ rotl3 ^ rotl4 ^ 0x63.
      const uint8_t s = static_cast<uint8_t>(inverse ^ RotateLeft8(inverse, 1) ^
                                             RotateLeft8(inverse, 2) ^ RotateLeft8(inverse, 3) ^
                                             RotateLeft8(inverse, 4) ^ 0x63u);
      sbox[x] = s;
      inverseSbox[s] = static_cast<uint8_t>(x);
    }
    for (int x = 0; x < 256; ++x) {
      const uint8_t s = sbox[x];
      const uint8_t v = inverseSbox[x];
      te[0][x] = Word(Mul(s, 2), s, s, Mul(s, 3));
      td[0][x] = Word(Mul(v, 14), Mul(v, 9), Mul(v, 13), Mul(v, 11));
      for (int k = 1; k < 4; ++k) {
        te[k][x] = RotateRight32(te[0][x], 8 * k);
        td[k][x] = RotateRight32(td[0][x], 8 * k);
      }
    }
    uint8_t r = 1;
    for (uint8_t& c : rcon) {
      c = r;
      r = Mul(r, 2);
    }
  }
};

const Tables& T() {
  static const Tables tables;
  return tables;
}

uint32_t SubWord(const Tables& t, uint32_t w) {
  return Word(t.sbox[w >> 24], t.sbox[(w >> 16) & 0xFF], t.sbox[(w >> 8) & 0xFF], t.sbox[w & 0xFF]);
}

// InvMixColumns of one column: td over the S-box output cancels the inverse
// S-box inside td.
uint32_t InvMixColumn(const Tables& t, uint32_t w) {
  return t.td[0][t.sbox[w >> 24]] ^ t.td[1][t.sbox[(w >> 16) & 0xFF]] ^
         t.td[2][t.sbox[(w >> 8) & 0xFF]] ^ t.td[3][t.sbox[w & 0xFF]];
}

uint32_t LoadBigEndian(const uint8_t* p) { return Word(p[0], p[1], p[2], p[3]); }

void StoreBigEndian(uint32_t w, uint8_t* p) {
  p[0] = static_cast<uint8_t>(w >> 24);
  p[1] = static_cast<uint8_t>(w >> 16);
  p[2] = static_cast<uint8_t>(w >> 8);
  p[3] = static_cast<uint8_t>(w);
}

// ShiftRows offsets of rows 1, 2, 3: (1, 2, 3) for 4 and 6 columns, (1, 3, 4)
// for 8 columns.
template <int Nb> struct Shift {
  static constexpr int s1 = 1;
  static constexpr int s2 = Nb == 8 ? 3 : 2;
  static constexpr int s3 = Nb == 8 ? 4 : 3;
};

// The table-driven rounds for Nb columns; a template so that each block size
// gets a fully unrolled inner loop. rk is (rounds + 1) rows of 8 words.
// Decipherment is the equivalent inverse cipher: the same structure with the
// inverse tables, the offsets taken backwards and round keys passed through
// InvMixColumns.
template <int Nb, bool Inverse>
void CipherBlock(const uint32_t (*rk)[8], int rounds, const uint8_t* in, uint8_t* out) {
  const Tables& t = T();
  const uint32_t(&table)[4][256] = Inverse ? t.td : t.te;
  const uint8_t* box = Inverse ? t.inverseSbox : t.sbox;
  // Column feeding row k of column i: i + s_k forwards, i - s_k backwards.
  constexpr int a1 = Inverse ? Nb - Shift<Nb>::s1 : Shift<Nb>::s1;
  constexpr int a2 = Inverse ? Nb - Shift<Nb>::s2 : Shift<Nb>::s2;
  constexpr int a3 = Inverse ? Nb - Shift<Nb>::s3 : Shift<Nb>::s3;

  uint32_t state[Nb];
  uint32_t next[Nb];
  for (int i = 0; i < Nb; ++i) state[i] = LoadBigEndian(in + 4 * i) ^ rk[0][i];
  for (int r = 1; r < rounds; ++r) {
    for (int i = 0; i < Nb; ++i) {
      next[i] = table[0][state[i] >> 24] ^ table[1][(state[(i + a1) % Nb] >> 16) & 0xFF] ^
                table[2][(state[(i + a2) % Nb] >> 8) & 0xFF] ^
                table[3][state[(i + a3) % Nb] & 0xFF] ^ rk[r][i];
    }
    std::memcpy(state, next, sizeof state);
  }
  for (int i = 0; i < Nb; ++i) {
    const uint32_t w = Word(box[state[i] >> 24], box[(state[(i + a1) % Nb] >> 16) & 0xFF],
                            box[(state[(i + a2) % Nb] >> 8) & 0xFF], box[state[(i + a3) % Nb] & 0xFF]);
    StoreBigEndian(w ^ rk[rounds][i], out + 4 * i);
  }
}

template <bool Inverse>
void Cipher(int blockSize, const uint32_t (*rk)[8], int rounds, const uint8_t* in, uint8_t* out) {
  switch (blockSize) {
    case 16: CipherBlock<4, Inverse>(rk, rounds, in, out); break;
    case 24: CipherBlock<6, Inverse>(rk, rounds, in, out); break;
    default: CipherBlock<8, Inverse>(rk, rounds, in, out); break;
  }
}

bool ValidSize(int bytes) { return bytes == 16 || bytes == 24 || bytes == 32; }

}  // namespace

KLegacyAESCodec::KLegacyAESCodec()
    : keyReady_(false), encRoundKeys_(), decRoundKeys_(), keyLength_(0), blockSize_(0),
      rounds_(0), initialChain_(), chain_() {}

KLegacyAESCodec::~KLegacyAESCodec() = default;

int KLegacyAESCodec::MakeKey(const uint8_t* key, const uint8_t* chain, int keyLength,
                             int blockSize) {
  if (key == nullptr) return kNullKey;
  if (!ValidSize(keyLength)) return kBadKeyLength;
  if (!ValidSize(blockSize)) return kBadBlockSize;
  const Tables& t = T();

  std::memset(initialChain_, 0, sizeof initialChain_);
  if (chain != nullptr) std::memcpy(initialChain_, chain, static_cast<size_t>(blockSize));
  std::memcpy(chain_, initialChain_, sizeof chain_);
  keyLength_ = keyLength;
  blockSize_ = blockSize;
  const int nk = keyLength / 4;
  const int nb = blockSize / 4;
  rounds_ = (nk > nb ? nk : nb) + 6;  // 10, 12 or 14

  // Key expansion into (Nr + 1) * Nb words: word t lands in row t / Nb,
  // column t mod Nb.
  std::memset(encRoundKeys_, 0, sizeof encRoundKeys_);
  uint32_t w[(kMaxRounds + 1) * kMaxColumns];
  const int total = (rounds_ + 1) * nb;
  for (int i = 0; i < nk; ++i) w[i] = LoadBigEndian(key + 4 * i);
  for (int i = nk; i < total; ++i) {
    uint32_t temp = w[i - 1];
    if (i % nk == 0) {
      temp = SubWord(t, RotateRight32(temp, 24)) ^ uint32_t{t.rcon[i / nk - 1]} << 24;
    } else if (nk > 6 && i % nk == 4) {
      temp = SubWord(t, temp);
    }
    w[i] = w[i - nk] ^ temp;
  }
  for (int i = 0; i < total; ++i) encRoundKeys_[i / nb][i % nb] = w[i];

  // Decipherment keys: round order reversed, inner rounds through
  // InvMixColumns (the equivalent inverse cipher).
  std::memset(decRoundKeys_, 0, sizeof decRoundKeys_);
  for (int r = 0; r <= rounds_; ++r) {
    for (int i = 0; i < nb; ++i) {
      const uint32_t k = encRoundKeys_[rounds_ - r][i];
      decRoundKeys_[r][i] = (r == 0 || r == rounds_) ? k : InvMixColumn(t, k);
    }
  }
  keyReady_ = true;
  return kOk;
}

void KLegacyAESCodec::ResetChain() { std::memcpy(chain_, initialChain_, sizeof chain_); }

void KLegacyAESCodec::XorBlock(uint8_t* buffer, const uint8_t* in) {
  if (!keyReady_) return;
  for (int i = 0; i < blockSize_; ++i) buffer[i] ^= in[i];
}

int KLegacyAESCodec::EncryptBlock(const uint8_t* in, uint8_t* out) {
  if (!keyReady_) return kNoKey;
  Cipher<false>(blockSize_, encRoundKeys_, rounds_, in, out);
  return kOk;
}

int KLegacyAESCodec::DecryptBlock(const uint8_t* in, uint8_t* out) {
  if (!keyReady_) return kNoKey;
  Cipher<true>(blockSize_, decRoundKeys_, rounds_, in, out);
  return kOk;
}

int KLegacyAESCodec::Prepare(const uint8_t* in, uint8_t* out, int length, int keySizeCode,
                             const uint8_t* key, int* block) {
  const int b = keySizeCode == 1 ? 24 : keySizeCode == 2 ? 32 : 16;
  const int rc = MakeKey(key, nullptr, b, b);
  if (rc != kOk) return rc;
  ResetChain();
  // A negative multiple of b would otherwise pass and "succeed" with nothing
  // written.
  if (length <= 0 || length % b != 0) return kBadLength;
  if (in == nullptr || out == nullptr) return kNullBuffer;
  *block = b;
  return kOk;
}

int KLegacyAESCodec::Encrypt(const uint8_t* in, uint8_t* out, int length, int keySizeCode,
                             const uint8_t* key, int chaining) {
  int b = 0;
  const int rc = Prepare(in, out, length, keySizeCode, key, &b);
  if (rc != kOk) return rc;
  uint8_t pad[32];
  for (int offset = 0; offset < length; offset += b) {
    const uint8_t* source = in + offset;
    uint8_t* target = out + offset;
    if (chaining == kCbc) {
      XorBlock(chain_, source);
      EncryptBlock(chain_, target);
      std::memcpy(chain_, target, static_cast<size_t>(b));
    } else if (chaining == kCfb) {
      // Through pad so that in and out may be the same array.
      EncryptBlock(chain_, pad);
      XorBlock(pad, source);
      std::memcpy(target, pad, static_cast<size_t>(b));
      std::memcpy(chain_, pad, static_cast<size_t>(b));
    } else {
      EncryptBlock(source, target);
    }
  }
  return kOk;
}

int KLegacyAESCodec::Decrypt(const uint8_t* in, uint8_t* out, int length, int keySizeCode,
                             const uint8_t* key, int chaining) {
  int b = 0;
  const int rc = Prepare(in, out, length, keySizeCode, key, &b);
  if (rc != kOk) return rc;
  uint8_t pad[32];
  uint8_t cipher[32];
  for (int offset = 0; offset < length; offset += b) {
    const uint8_t* source = in + offset;
    uint8_t* target = out + offset;
    // The ciphertext block is the next chaining vector; keep it before out
    // (possibly the same array) is written.
    std::memcpy(cipher, source, static_cast<size_t>(b));
    if (chaining == kCbc) {
      DecryptBlock(cipher, pad);
      XorBlock(pad, chain_);
    } else if (chaining == kCfb) {
      EncryptBlock(chain_, pad);
      XorBlock(pad, cipher);
    } else {
      DecryptBlock(cipher, pad);
    }
    if (chaining == kCbc || chaining == kCfb) std::memcpy(chain_, cipher, static_cast<size_t>(b));
    std::memcpy(target, pad, static_cast<size_t>(b));
  }
  return kOk;
}
