// KLicenceFile: the sealed key/value container.
//
// Keys are kept in the order of their first SetKey, with an ordered index by
// name, so storing n keys costs O(n log n) name comparisons whatever the
// names are (a hash index could be driven into collisions). Sealing prints
// them as the XML document
//   <licence><keys><key name="..." value="..."/>...</keys></licence>
// (see container/keydocument.h for its exact printed form) and turns the
// printed document into one line of text:
//
//   W      = "LFHEAD_[" + printed document + "]_LFTAIL"
//   block  = modes 1-3: deflate(W) + len(W) as 4 bytes LE;  other modes: W
//   modes 2, 3: block padded with zeros to P bytes, the smallest multiple of
//            32 holding it and 8 more: its size at P - 8 and the CRC-32 of
//            bytes 0 .. P - 9 at P - 4; then Rijndael with 256-bit key and
//            block in code book mode (2) or AES-256-CBC, zero vector (3);
//   other modes: the byte scrambler, in place
//   block += CRC-32(block) as 4 bytes LE
//   text   = checked base-32 of block
//
// Reading (Deserialize/Decode) undoes every step in reverse and checks every
// length, marker and CRC on the way, then reads the document strictly: only
// the exact text the printer writes is accepted. The text is untrusted, so
// every input ends in one of the codes below, in time linear in its size (the
// name check n log n), with allocations bounded by the input size and
// kMaxWrappedLength.
//
// Multi-byte integers in the byte blocks are 4 bytes little-endian. Key
// material (the default AES key, the default scrambler key byte and the CRC-16
// polynomial of the key-byte derivation) comes from the sealing settings.
//
// One thread at a time; the live-container count and the shared CRC
// calculator are process-wide and unguarded.
#ifndef TALLYVAR_CONTAINER_KLICENCEFILE_H_
#define TALLYVAR_CONTAINER_KLICENCEFILE_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "container/keydocument.h"

class KString;

// Result codes of the container. LicenceCodeText gives their display texts.
enum KLicenceCode {
  kLicenceSuccess = 0,
  kLicenceInvalidArgument = 1,
  kLicenceCodecError = 2,
  kLicenceCrcError = 3,
  kLicenceWrongHeaderOrTailer = 4,
  kLicenceInvalidFileName = 5,
  kLicenceFileAccessDenied = 6,
  kLicenceXmlParsingError = 7,
  kLicenceKeyDoesNotExist = 8,
  kLicenceFileDoesNotExist = 9,
};

// The display text of a result code; "Unknown Error" for any other value.
// Never null.
const char* LicenceCodeText(int code);

class KLicenceFile {
 public:
  // Largest wrapped text (markers included) that is sealed or read back. It
  // bounds what a reader allocates for a stored length, and keeps every size
  // of the pipeline far inside int.
  static const int kMaxWrappedLength = 16 << 20;

  // Bytes of key text the AES modes (2 and 3) need: the AES key is the
  // first kAesKeyTextBytes of it.
  static const size_t kAesKeyTextBytes = 32;

  // Whether keyText (null: the configured defaults) can key the mode: false
  // only for a given key text shorter than kAesKeyTextBytes in mode 2 or 3,
  // with which sealing and reading fail with 1.
  static bool KeyTextFits(int mode, const char* keyText);

  // keyText may be null. In modes 2 and 3 a given keyText must hold at least
  // kAesKeyTextBytes (its first 32 are the AES key; a shorter one makes Encode,
  // Serialize and Decode fail with 1); in other modes it gives the scrambler
  // key byte: c = Crc16 of its bytes with the configured polynomial and
  // initial 0, lo = c & 0xFF, hi = c >> 8, key byte = lo + (lo ^ hi) mod 256.
  // Without a key text the configured defaults apply. fileName is kept and
  // otherwise unused.
  KLicenceFile(const char* fileName, const char* keyText, int mode);
  ~KLicenceFile();
  KLicenceFile(const KLicenceFile&) = delete;
  KLicenceFile& operator=(const KLicenceFile&) = delete;

  // Stores value (null: "") under name, replacing an existing key in place or
  // appending. 0; 1 for a null name. The cursor ends on the replaced key, or
  // nowhere when the key is new.
  int SetKey(const char* name, const char* value);

  // Prints the document (four-space indent, "\n" line breaks, attribute
  // texts escaped, between single quotes when they hold a double quote) and
  // seals it. 0 with *text = the sealed text (caller
  // releases it with delete[]); 1 without a document or with a null text;
  // otherwise Encode's code. *text is untouched on failure.
  int Serialize(char** text);

  // Seals a NUL-terminated text. Returns the sealed text (delete[]) with
  // *code = 0, or null with *code = 1 (null text) or 2 (a codec failed, or the
  // wrapped text is longer than kMaxWrappedLength). code may be null.
  char* Encode(const char* text, int* code);

  // Reading side. Undoes Encode on length bytes of sealed text (no white
  // space, no markers). 0 with *text = the inner text, NUL-terminated, and
  // *textLength its length (caller releases it with delete[]); otherwise
  //   1  a null argument;
  //   2  a character outside the alphabet, a character count that no whole
  //      number of bytes gives, non-zero fill bits, a block too short for its
  //      fields, a cipher length that is no whole number of blocks, a stored
  //      length out of range, an inflate failure, or an inflated length other
  //      than the stored one;
  //   3  either CRC-32 (the text's framing, the block's trailer, or the
  //      padded cipher block's) does not match;
  //   4  the markers around the document are missing.
  int Decode(const char* sealed, size_t length, char** text, size_t* textLength);

  // Decodes a sealed text and reads it as this container's document,
  // replacing the current keys only on success. 0, Decode's codes, or 7 when
  // the inner text is anything but a document as Serialize prints it (see
  // ReadKeyDocument).
  int Deserialize(const char* sealed, size_t length);

  // Prints the document as Serialize seals it. 0 with *text (delete[]); 1
  // without a document (no key stored or read yet) or with a null text.
  int Print(char** text) const;

  // Looks a key up. 0 with *value pointing into the container (valid until
  // the keys change: the next SetKey or Deserialize, of any key, may move
  // every name and value); 1 for a null argument; 8 when there is no such
  // key.
  int GetKey(const char* name, const char** value) const;

  // Walks the keys in document order: the key's name (and *value, when value
  // is not null), or null at the end; both point into the container, valid
  // as GetKey's. Shares the cursor with SetKey.
  const char* GetFirstKey(const char** value);
  const char* GetNextKey(const char** value);

  int Mode() const { return mode_; }

 private:
  static const size_t kNoKey = static_cast<size_t>(-1);

  // Encode on length bytes of text; *code as Encode gives it.
  char* EncodeText(const char* text, size_t length, int* code);
  int Decipher(uint8_t* block, size_t* size) const;
  // Decode's work: the wrapped text in *wrapped, the inner text at [*inner,
  // + *innerLength) in it.
  int DecodeInto(const char* sealed, size_t length, std::string* wrapped, size_t* inner,
                 size_t* innerLength);
  // The printed document, or false without keys.
  bool PrintTo(std::string* printed) const;
  // The position of name among the keys, or kNoKey. Brings the index up to
  // date first (read documents are indexed only when looked up).
  size_t Find(const std::string& name) const;
  // The cursor's key name (and *value when value is not null), or null.
  const char* ReadCursor(const char** value) const;

  KString* fileName_;
  tallyvar::container::KeyList keys_;
  // Ordered rather than hashed: names come from texts anyone can craft, and a
  // fixed-seed hash would let crafted names collide into quadratic time.
  mutable std::map<std::string, size_t> index_;
  mutable size_t indexed_;  // keys_[0 .. indexed_ - 1] are in index_
  size_t cursor_;           // a position in keys_, or kNoKey
  uint8_t keyByte_;
  uint8_t aesKey_[32];
  uint8_t iv_[16];
  int mode_;
  // False when modes 2 and 3 got a key text shorter than 32 bytes: sealing
  // and reading then fail with 1 instead of reading past the text.
  bool keyValid_;
};

namespace tallyvar::container {

// Name/value pairs in order: a sealed text's keys as a document holds them,
// a host's facts, a licence's fields.
using Keys = std::vector<std::pair<std::string, std::string>>;

// Appends the container's keys to *keys in document order, each name with
// its value, walking them with GetFirstKey and GetNextKey (whose cursor it
// moves).
void AppendKeys(KLicenceFile& container, Keys* keys);

}  // namespace tallyvar::container

#endif  // TALLYVAR_CONTAINER_KLICENCEFILE_H_
