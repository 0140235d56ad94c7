#include "container/klicencefile.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <tinyxml.h>
#include <zlib.h>

#include "container/base32.h"
#include "container/crc.h"
#include "container/inflatewhole.h"
#include "container/keydocument.h"
#include "container/kaescodec.h"
#include "container/klegacyaescodec.h"
#include "container/scrambler.h"
#include "container/sealingconfig.h"
#include "foundation/kstring.h"

using tallyvar::container::Base32Status;
using tallyvar::container::CheckedBase32DecodedRoom;
using tallyvar::container::CheckedBase32RequiredSize;
using tallyvar::container::DecodeCheckedBase32Into;
using tallyvar::container::InflateWhole;
using tallyvar::container::KeyList;
using tallyvar::container::ReadKeyDocument;
using tallyvar::container::UnscrambleBytes;
using tallyvar::container::kCrc32Polynomial;
using tallyvar::container::kCrc32Residue;

namespace {

const char kHead[] = "LFHEAD_[";
const char kTail[] = "]_LFTAIL";
const size_t kHeadLength = sizeof kHead - 1;
const size_t kTailLength = sizeof kTail - 1;
const size_t kMarkersLength = kHeadLength + kTailLength;  // 16

// The AES modes, and the key-size code both codecs take for a 32-byte key
// (with a 32-byte block in the legacy codec's one-call form).
const int kModeLegacyAes = 2;
const int kModeAes = 3;
const int kKeySize256 = 2;

// The padded cipher block of modes 2 and 3 ends in 8 bytes: the payload size
// and a CRC-32 over everything before the size, each 4 bytes; the whole is
// a multiple of 32 bytes (the legacy codec's 256-bit block, two AES blocks).
const size_t kCipherBlock = 32;
const size_t kCipherTrailer = 8;

// Inflating multiplies a stream by at most 1032 (a 258-byte match coded in 2
// bits, one for the length and one for the distance: 258 * 8 / 2), so a
// stored length beyond that ratio is impossible; the check keeps a short text
// from asking for a large inflate array. 64 bytes of slack keep the bound
// generous for the smallest streams.
const uint64_t kMaxInflateRatio = 1032;
const uint64_t kInflateSlack = 64;

// A block up to this size (a sealed text of about 3,270 characters) is
// decoded on the stack; a fingerprint's is about 250 bytes.
const size_t kStackBlockRoom = 2048;

// The containers alive on this thread, which hold its shared CRC calculator
// (container/crc.h). A container ended on another thread than its own leaves
// the counts uneven; the CRCs stay right, since a thread without a held
// calculator computes with a temporary one.
thread_local int liveContainers = 0;

// Whether text has at least n characters before its terminator; reads no
// further than it needs to.
bool HoldsAtLeast(const char* text, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (text[i] == '\0') return false;
  return true;
}

bool IsCompressingMode(int mode) { return mode >= 1 && mode <= 3; }
bool IsAesMode(int mode) { return mode == kModeLegacyAes || mode == kModeAes; }

void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t GetLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint32_t BlockCrc(const uint8_t* data, size_t length) {
  return Crc32(data, static_cast<int>(length), kCrc32Polynomial, 0);
}

// Smallest multiple of 32 that holds size bytes plus the 8-byte trailer.
size_t PaddedSize(size_t size) {
  return (size + kCipherTrailer + kCipherBlock - 1) / kCipherBlock * kCipherBlock;
}

// A new[] copy of length bytes with a terminator.
char* NewText(const char* data, size_t length) {
  char* text = new char[length + 1];
  std::memcpy(text, data, length);
  text[length] = '\0';
  return text;
}

// The deflate array for an n-byte wrapped text. The traditional array of
// n * 1.1 + 12 bytes was sized for the stream alone: for the tightest short
// texts the stream and the 4 length bytes fill it to the last byte, and a
// deflate that codes them less tightly would overrun it. The array is
// therefore never smaller than zlib's own worst case, compressBound(n); the
// 4 length bytes get room of their own behind it. Deflate's output does not
// depend on the array size as long as it fits.
uLong DeflateCapacity(size_t n) {
  const uLong traditional = static_cast<uLong>(static_cast<double>(n) * 1.1 + 12);
  const uLong bound = compressBound(static_cast<uLong>(n));
  return traditional > bound ? traditional : bound;
}

// Appends the CRC-32 of block[0 .. size - 1] behind it (room for 4 bytes
// must exist there) and writes the result as checked base-32 text into a new
// array. Code 2 when the encoder refuses the length.
int FinishSealing(uint8_t* block, size_t size, char** sealed) {
  PutLe32(block + size, BlockCrc(block, size));
  const int total = static_cast<int>(size + 4);
  const int required = CheckedBase32RequiredSize(total);
  if (required <= 0) return kLicenceCodecError;
  std::unique_ptr<char[]> text(new char[required]);
  int textSize = required;
  if (!EncodeCheckedBase32(block, total, text.get(), &textSize)) return kLicenceCodecError;
  *sealed = text.release();
  return kLicenceSuccess;
}

// Modes 2 and 3: pads the block (size bytes) with zeros, its size and a
// CRC-32 to P bytes, enciphers it and finishes the sealing of the P cipher
// bytes.
int SealEnciphered(const uint8_t* block, size_t size, int mode, const uint8_t* aesKey,
                   const uint8_t* iv, char** sealed) {
  const size_t padded = PaddedSize(size);
  std::vector<uint8_t> plain(padded, 0);
  std::memcpy(plain.data(), block, size);
  PutLe32(&plain[padded - 8], static_cast<uint32_t>(size));
  PutLe32(&plain[padded - 4], BlockCrc(plain.data(), padded - kCipherTrailer));
  std::vector<uint8_t> cipher(padded + 4);  // the outer CRC goes behind
  if (mode == kModeLegacyAes) {
    KLegacyAESCodec codec;
    if (codec.Encrypt(plain.data(), cipher.data(), static_cast<int>(padded), kKeySize256, aesKey,
                      KLegacyAESCodec::kEcb) != 0)
      return kLicenceCodecError;
  } else {
    KAESCodec codec;
    uint32_t length = static_cast<uint32_t>(padded);
    if (codec.Init(kKeySize256, aesKey, KAESCodec::kCbc, iv) != 0 ||
        codec.Encrypt(plain.data(), cipher.data(), &length) != 0 || length != padded)
      return kLicenceCodecError;
  }
  return FinishSealing(cipher.data(), padded, sealed);
}

// The sealed text of text[0 .. length - 1] for the given mode and key
// material, or code 2 when a codec fails.
//
// One array holds the wrapped text W (n bytes) and, behind it, the block:
// in the compressing modes the deflate stream, its 4 length bytes and the 4
// bytes of the outer CRC; in the others W itself is the block, scrambled in
// place, with the 4 CRC bytes behind it.
int Seal(const char* text, size_t length, int mode, uint8_t keyByte, const uint8_t* aesKey,
         const uint8_t* iv, char** sealed) {
  const size_t n = length + kMarkersLength;
  const bool compressing = IsCompressingMode(mode);
  const uLong capacity = compressing ? DeflateCapacity(n) : 0;
  std::unique_ptr<uint8_t[]> array(new uint8_t[n + capacity + 8]);
  uint8_t* const wrapped = array.get();
  std::memcpy(wrapped, kHead, kHeadLength);
  if (length > 0) std::memcpy(wrapped + kHeadLength, text, length);
  std::memcpy(wrapped + kHeadLength + length, kTail, kTailLength);

  uint8_t* block = wrapped;
  size_t size = n;
  if (compressing) {
    block = wrapped + n;
    uLongf compressed = capacity;
    if (compress2(block, &compressed, wrapped, static_cast<uLong>(n), 9) != Z_OK)
      return kLicenceCodecError;
    PutLe32(block + compressed, static_cast<uint32_t>(n));
    size = compressed + 4;
  }

  if (IsAesMode(mode)) return SealEnciphered(block, size, mode, aesKey, iv, sealed);
  ScrambleBytes(block, static_cast<int>(size), keyByte);
  return FinishSealing(block, size, sealed);
}

}  // namespace

const char* LicenceCodeText(int code) {
  switch (code) {
    case kLicenceSuccess: return "Success";
    case kLicenceInvalidArgument: return "Invalid Argument";
    case kLicenceCodecError: return "Codec Error";
    case kLicenceCrcError: return "CRC Error";
    case kLicenceWrongHeaderOrTailer: return "Wrong Header Or Tailer";
    case kLicenceInvalidFileName: return "Invalid File Name";
    case kLicenceFileAccessDenied: return "File Access Denied or No Data";
    case kLicenceXmlParsingError: return "XML Parsing Error";
    case kLicenceKeyDoesNotExist: return "Key doesn't exist";
    case kLicenceFileDoesNotExist: return "File doesn't exist";
    default: return "Unknown Error";
  }
}

bool KLicenceFile::KeyTextFits(int mode, const char* keyText) {
  return !IsAesMode(mode) || keyText == nullptr || HoldsAtLeast(keyText, kAesKeyTextBytes);
}

KLicenceFile::KLicenceFile(const char* fileName, const char* keyText, int mode)
    : fileName_(nullptr),
      indexed_(0),
      cursor_(kNoKey),
      keyByte_(0),
      aesKey_(),
      iv_(),
      mode_(mode),
      keyValid_(true) {
  if (liveContainers == 0) CreateSharedCrcCalculator();
  ++liveContainers;
  fileName_ = new KString(fileName);
  if (IsAesMode(mode)) {
    if (keyText == nullptr) {
      std::memcpy(aesKey_, sealing::kDefaultAesKey, sizeof aesKey_);
    } else if (HoldsAtLeast(keyText, kAesKeyTextBytes)) {
      std::memcpy(aesKey_, keyText, sizeof aesKey_);
    } else {
      keyValid_ = false;  // a short key text would be read past its end
    }
  } else if (keyText == nullptr) {
    keyByte_ = sealing::kDefaultScramblerKeyByte;
  } else {
    const size_t length = std::strlen(keyText);
    const int counted = length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(length);
    const uint16_t c = Crc16(reinterpret_cast<const uint8_t*>(keyText), counted,
                             sealing::kKeyCrc16Polynomial, 0);
    const uint8_t lo = static_cast<uint8_t>(c & 0xFF), hi = static_cast<uint8_t>(c >> 8);
    keyByte_ = static_cast<uint8_t>(lo + (lo ^ hi));
  }
}

KLicenceFile::~KLicenceFile() {
  delete fileName_;
  if (--liveContainers == 0) DestroySharedCrcCalculator();
}

size_t KLicenceFile::Find(const std::string& name) const {
  for (; indexed_ < keys_.size(); ++indexed_) index_.emplace(keys_.Name(indexed_), indexed_);
  const auto found = index_.find(name);
  return found != index_.end() ? found->second : kNoKey;
}

int KLicenceFile::SetKey(const char* name, const char* value) {
  if (name == nullptr) return kLicenceInvalidArgument;
  if (value == nullptr) value = "";
  const std::string key(name);
  cursor_ = Find(key);
  if (cursor_ != kNoKey) {
    keys_.SetValue(cursor_, value);
  } else {
    keys_.Append(key, value);
  }
  return kLicenceSuccess;
}

bool KLicenceFile::PrintTo(std::string* printed) const {
  if (keys_.empty()) return false;
  // The document of the template <licence><keys></keys></licence> with one
  // key element per key, its name attribute before its value.
  TiXmlDocument document;
  TiXmlElement* licence = new TiXmlElement("licence");
  document.LinkEndChild(licence);
  TiXmlElement* keys = new TiXmlElement("keys");
  licence->LinkEndChild(keys);
  for (size_t i = 0; i < keys_.size(); ++i) {
    TiXmlElement* element = new TiXmlElement("key");
    element->SetAttribute("name", keys_.Name(i));
    element->SetAttribute("value", keys_.Value(i));
    keys->LinkEndChild(element);
  }
  TiXmlPrinter printer;
  document.Accept(&printer);
  printed->assign(printer.CStr(), printer.Size());
  return true;
}

int KLicenceFile::Print(char** text) const {
  std::string printed;
  if (text == nullptr || !PrintTo(&printed)) return kLicenceInvalidArgument;
  *text = NewText(printed.data(), printed.size());
  return kLicenceSuccess;
}

int KLicenceFile::Serialize(char** text) {
  std::string printed;
  if (text == nullptr || !PrintTo(&printed)) return kLicenceInvalidArgument;
  int code = kLicenceCodecError;
  char* sealed = EncodeText(printed.data(), printed.size(), &code);
  if (sealed == nullptr) return code;
  *text = sealed;
  return kLicenceSuccess;
}

char* KLicenceFile::Encode(const char* text, int* code) {
  int ignored;
  if (code == nullptr) code = &ignored;
  if (text == nullptr) {
    *code = kLicenceInvalidArgument;
    return nullptr;
  }
  return EncodeText(text, std::strlen(text), code);
}

char* KLicenceFile::EncodeText(const char* text, size_t length, int* code) {
  if (!keyValid_) {
    *code = kLicenceInvalidArgument;
    return nullptr;
  }
  if (length > kMaxWrappedLength - kMarkersLength) {
    *code = kLicenceCodecError;
    return nullptr;
  }
  char* sealed = nullptr;
  try {
    *code = Seal(text, length, mode_, keyByte_, aesKey_, iv_, &sealed);
  } catch (const std::bad_alloc&) {
    *code = kLicenceCodecError;
  }
  return *code == kLicenceSuccess ? sealed : nullptr;
}

int KLicenceFile::Decipher(uint8_t* block, size_t* size) const {
  const size_t padded = *size;
  if (padded == 0 || padded % kCipherBlock != 0) return kLicenceCodecError;
  std::vector<uint8_t> plain(padded);
  if (mode_ == kModeLegacyAes) {
    KLegacyAESCodec codec;
    if (codec.Decrypt(block, plain.data(), static_cast<int>(padded), kKeySize256, aesKey_,
                      KLegacyAESCodec::kEcb) != 0)
      return kLicenceCodecError;
  } else {
    KAESCodec codec;
    if (codec.Init(kKeySize256, aesKey_, KAESCodec::kCbc, iv_) != 0 ||
        codec.Decrypt(block, plain.data(), static_cast<uint32_t>(padded)) != 0)
      return kLicenceCodecError;
  }
  if (GetLe32(&plain[padded - 4]) != BlockCrc(plain.data(), padded - kCipherTrailer))
    return kLicenceCrcError;
  // The stored size must be the one the padding was derived from, and the
  // fill behind it zero: anything else was not produced by sealing.
  const size_t stored = GetLe32(&plain[padded - 8]);
  if (stored > padded - kCipherTrailer || PaddedSize(stored) != padded) return kLicenceCodecError;
  for (size_t i = stored; i < padded - kCipherTrailer; ++i)
    if (plain[i] != 0) return kLicenceCodecError;
  std::memcpy(block, plain.data(), stored);
  *size = stored;
  return kLicenceSuccess;
}

int KLicenceFile::Decode(const char* sealed, size_t length, char** text, size_t* textLength) {
  if (sealed == nullptr || text == nullptr || textLength == nullptr)
    return kLicenceInvalidArgument;
  try {
    std::string wrapped;
    size_t inner = 0, innerLength = 0;
    const int rc = DecodeInto(sealed, length, &wrapped, &inner, &innerLength);
    if (rc != kLicenceSuccess) return rc;
    *text = NewText(wrapped.data() + inner, innerLength);
    *textLength = innerLength;
    return kLicenceSuccess;
  } catch (const std::bad_alloc&) {
    return kLicenceCodecError;
  }
}

int KLicenceFile::DecodeInto(const char* sealed, size_t length, std::string* wrapped,
                             size_t* inner, size_t* innerLength) {
  if (sealed == nullptr) return kLicenceInvalidArgument;
  if (!keyValid_) return kLicenceInvalidArgument;
  // A fingerprint's block fits on the stack; a longer text's goes on the
  // heap, and only once its character count has passed (room 0 otherwise).
  uint8_t stackBlock[kStackBlockRoom];
  std::vector<uint8_t> heapBlock;
  const size_t room = CheckedBase32DecodedRoom(length);
  if (room > sizeof stackBlock) heapBlock.resize(room);
  uint8_t* const block = room > sizeof stackBlock ? heapBlock.data() : stackBlock;
  size_t blockLength = 0;
  uint32_t blockCrc = 0;
  switch (DecodeCheckedBase32Into(sealed, length, block, room, &blockLength, &blockCrc)) {
    case Base32Status::kOk: break;
    case Base32Status::kCrcMismatch: return kLicenceCrcError;
    case Base32Status::kInvalidArgument: return kLicenceInvalidArgument;
    default: return kLicenceCodecError;
  }
  if (blockLength < 4) return kLicenceCodecError;
  size_t size = blockLength - 4;
  // The block ends in the CRC-32 of the rest exactly when the CRC of the
  // whole, which the decoder has just checked, is the residue.
  if (blockCrc != kCrc32Residue) return kLicenceCrcError;

  if (IsAesMode(mode_)) {
    const int rc = Decipher(block, &size);
    if (rc != kLicenceSuccess) return rc;
  } else {
    UnscrambleBytes(block, static_cast<int>(size), keyByte_);
  }

  std::string& text = *wrapped;
  if (IsCompressingMode(mode_)) {
    if (size < 4) return kLicenceCodecError;
    const size_t compressed = size - 4;
    const uint32_t stored = GetLe32(&block[compressed]);
    if (stored > static_cast<uint32_t>(kMaxWrappedLength) ||
        stored > compressed * kMaxInflateRatio + kInflateSlack)
      return kLicenceCodecError;
    // One byte more than announced, so that a stream longer than its stored
    // length shows up as a length mismatch rather than a silent cut.
    text.assign(static_cast<size_t>(stored) + 1, '\0');
    if (!InflateWhole(block, compressed, reinterpret_cast<uint8_t*>(&text[0]), text.size(), stored))
      return kLicenceCodecError;
    text.resize(stored);
  } else {
    if (size > static_cast<size_t>(kMaxWrappedLength)) return kLicenceCodecError;
    text.assign(reinterpret_cast<const char*>(block), size);
  }
  if (text.size() < kMarkersLength || text.compare(0, kHeadLength, kHead) != 0 ||
      text.compare(text.size() - kTailLength, kTailLength, kTail) != 0)
    return kLicenceWrongHeaderOrTailer;
  *inner = kHeadLength;
  *innerLength = text.size() - kMarkersLength;
  return kLicenceSuccess;
}

int KLicenceFile::Deserialize(const char* sealed, size_t length) {
  try {
    std::string wrapped;
    size_t inner = 0, innerLength = 0;
    const int rc = DecodeInto(sealed, length, &wrapped, &inner, &innerLength);
    if (rc != kLicenceSuccess) return rc;
    // The keys keep the wrapped text's buffer: the document is decoded in it.
    KeyList keys;
    if (!ReadKeyDocument(std::move(wrapped), inner, innerLength, &keys))
      return kLicenceXmlParsingError;
    keys_.swap(keys);
  } catch (const std::bad_alloc&) {
    return kLicenceCodecError;
  }
  index_.clear();
  indexed_ = 0;
  cursor_ = kNoKey;
  return kLicenceSuccess;
}

int KLicenceFile::GetKey(const char* name, const char** value) const {
  if (name == nullptr || value == nullptr) return kLicenceInvalidArgument;
  const size_t position = Find(name);
  if (position == kNoKey) return kLicenceKeyDoesNotExist;
  *value = keys_.Value(position);
  return kLicenceSuccess;
}

const char* KLicenceFile::GetFirstKey(const char** value) {
  cursor_ = keys_.empty() ? kNoKey : 0;
  return ReadCursor(value);
}

const char* KLicenceFile::GetNextKey(const char** value) {
  if (cursor_ == kNoKey) return nullptr;
  cursor_ = cursor_ + 1 < keys_.size() ? cursor_ + 1 : kNoKey;
  return ReadCursor(value);
}

const char* KLicenceFile::ReadCursor(const char** value) const {
  if (cursor_ == kNoKey) return nullptr;
  if (value != nullptr) *value = keys_.Value(cursor_);
  return keys_.Name(cursor_);
}

void tallyvar::container::AppendKeys(KLicenceFile& container, Keys* keys) {
  const char* value = nullptr;
  for (const char* name = container.GetFirstKey(&value); name != nullptr;
       name = container.GetNextKey(&value))
    keys->emplace_back(name, value);
}
