// Checked base-32 text: the container's final byte block framed with its own
// CRC-32 and written in the configured 32-character alphabet
// (sealing::kBase32Alphabet).
//
// Framed block of an n-byte input, n + 4 bytes, crc = Crc32 of the input and
// crc byte k = bits 8k .. 8k + 7:
//   crc byte 0 | crc byte 2 | input bytes | crc byte 1 | crc byte 3
// The framed block is read as one bit string, most significant bit of each
// byte first, and cut into 5-bit groups; a last group of fewer than 5 bits is
// filled with zero low bits. One alphabet character per group, no padding
// characters: ceil((n + 4) * 8 / 5) characters.
#ifndef TALLYVAR_CONTAINER_BASE32_H_
#define TALLYVAR_CONTAINER_BASE32_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tallyvar::container {

// Largest input EncodeCheckedBase32 accepts, and largest payload the decoder
// produces: keeps every derived size (framed bytes, bits, characters) within
// int.
constexpr int kMaxCheckedBase32Bytes = (0x7FFFFFFF / 8) - 4;

// Output size EncodeCheckedBase32 needs for `length` input bytes:
// (length + 4) * 8 / 5 + 2, the characters and the terminator (one byte more
// than those when the framed bits divide by five). 0 when length is negative
// or above kMaxCheckedBase32Bytes.
int CheckedBase32RequiredSize(int length);

}  // namespace tallyvar::container

// Encodes data[0 .. length - 1] into out as NUL-terminated text.
// *outSize: on entry the size of out in bytes; on success the number of
// characters written (terminator not counted). Results:
//   true   success;
//   false  *outSize = 0: data, out or outSize null, length negative or above
//          kMaxCheckedBase32Bytes; out is not written;
//   false  *outSize = the required size: out is smaller than
//          CheckedBase32RequiredSize(length); out is not written.
bool EncodeCheckedBase32(const uint8_t* data, int length, char* out, int* outSize);

namespace tallyvar::container {

enum class Base32Status {
  kOk = 0,
  kBadCharacter,    // a character outside the alphabet (NUL included)
  kBadLength,       // a character count that no whole number of bytes gives,
                    // or fewer than the 4 framing bytes, or more characters
                    // than kMaxCheckedBase32Bytes + 4 bytes need
  kNonZeroFill,     // the last character carries 1 bits below the last byte
  kCrcMismatch,     // the framing CRC does not match the payload
  kInvalidArgument, // data null, or text null with a non-zero length
};

// Decodes text[0 .. length - 1] (no terminator needed; a NUL inside counts as
// a character outside the alphabet) and checks the framing. On kOk *data
// holds the payload, the framing CRC stripped; on failure *data is empty.
// Checks run in the order of the status list, so the first failure wins.
// Memory: *data alone, at most length * 5 / 8 bytes (the framed block,
// decoded in one pass with the character check and cut to the payload in
// place), allocated only after the count has passed; the count is capped so
// that every size stays within int.
Base32Status DecodeCheckedBase32(const char* text, size_t length, std::vector<uint8_t>* data);
// The same, and on kOk *crc = the framing CRC, the CRC-32 of the payload
// (for a payload that carries a CRC of its own, see kCrc32Residue). crc null:
// kInvalidArgument, *data emptied when it exists.
Base32Status DecodeCheckedBase32(const char* text, size_t length, std::vector<uint8_t>* data,
                                 uint32_t* crc);

// The same decoding into caller memory. CheckedBase32DecodedRoom gives the
// room a text of length characters needs (its framed block, at most
// length * 5 / 8 bytes), or 0 for a count that no whole number of bytes
// gives, which needs none: DecodeCheckedBase32Into then fails with that
// count's status. On kOk out[0 .. *payloadLength - 1] holds the payload and
// *crc its CRC-32; on failure *payloadLength = 0 and out holds anything. A
// null payloadLength, crc or out, a null text with a non-zero length, or
// less room than needed: kInvalidArgument.
size_t CheckedBase32DecodedRoom(size_t length);
Base32Status DecodeCheckedBase32Into(const char* text, size_t length, uint8_t* out, size_t room,
                                     size_t* payloadLength, uint32_t* crc);

// A short English name of a status ("bad character", ...), for messages.
const char* Base32StatusText(Base32Status status);

}  // namespace tallyvar::container

#endif  // TALLYVAR_CONTAINER_BASE32_H_
