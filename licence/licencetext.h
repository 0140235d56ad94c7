// The licence text: its terms, and the one canonical form in which they are
// written and read.
//
//   LICENCE:[
//   format=2
//   key=<16 hex digits: the id of the key that signed it (licence/ed25519.h)>
//   serial=<32 hex digits: a random 128-bit number>
//   product=<TEXT, not empty>
//   holder=<TEXT, may be empty>
//   issued=<yyyymmdd-hhmmss, UTC>
//   notbefore=<yyyymmdd-hhmmss, UTC: the first second it is valid>
//   expires=<yyyymmdd-hhmmss, UTC: the last second it is valid> | never
//   features=<NAME,NAME,... strictly ascending, or empty>
//   tolerate=<0, 1 or 2>
//   require=<identity fact names in the order of kIdentityFacts, or empty>
//   request=<TEXT, not empty: the fingerprint's host.fpguid>
//   salt=<32 hex digits: a random 128-bit number>
//   host.hostname=<64 hex digits, or empty>
//   host.productkey=<64 hex digits, or empty>
//   host.macaddress=<64 hex digits, or empty>
//   signature=<128 hex digits: Ed25519 over the body>
//   ]
//
// format=1, the first form, has no key line and is otherwise the same; it is
// read exactly as before, and only format=2 is issued.
//
// Every field appears once, in this order; hex digits are lower case. TEXT
// is 1 to 256 bytes of printable ASCII (0x20-0x7E) without a space at either
// end; a NAME is 1 to 64 of a-z 0-9 . _ -. notbefore is not after expires. A
// host.* field holds the fact's digest (licence/factbinding.h), empty when
// the fingerprint lacked the fact (it then always counts as differing).
//
// The body is the lines from "format=" to the last host.* line, each ended
// by one LF: exactly the bytes the signature covers, whatever line ends the
// text arrived with. Each line of the text may end in LF or CRLF; the text
// may end after "]" with one line end, or without one. Nothing else is read:
// no byte-order mark, no blank line, no white space around the frame.
#ifndef TALLYVAR_LICENCE_LICENCETEXT_H_
#define TALLYVAR_LICENCE_LICENCETEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "licence/ed25519.h"
#include "licence/identity.h"

namespace tallyvar::licence {

// The longest licence text read; longer ones are refused unread.
constexpr size_t kMaxLicenceBytes = 64 * 1024;
constexpr size_t kSerialBytes = 16;
constexpr size_t kSaltBytes = 16;
constexpr char kLicenceOpening[] = "LICENCE:[";
constexpr char kLicenceClosing[] = "]";

struct LicenceTerms {
  int format = 2;     // 1 or 2
  std::string keyId;  // format 2: kKeyIdDigits hex digits; format 1: ""
  uint8_t serial[kSerialBytes] = {};
  std::string product;
  std::string holder;
  int64_t issued = 0;      // seconds since 1970 (licence/utcstamp.h)
  int64_t notBefore = 0;
  bool perpetual = false;  // true: no expiry, `expires` unused
  int64_t expires = 0;
  std::vector<std::string> features;  // strictly ascending
  IdentityPolicy policy;
  std::string request;
  uint8_t salt[kSaltBytes] = {};
  std::string factDigests[kIdentityFactCount];  // 64 hex digits, or ""
};

// A read licence: the terms, the exact signed bytes and the signature. Until
// the signature has been verified none of it may be trusted.
struct LicenceText {
  LicenceTerms terms;
  std::string body;
  uint8_t signature[kEd25519SignatureBytes] = {};
};

// Results of ReadLicenceText.
enum class LicenceReadCode {
  kRead = 0,
  kTooLarge,         // more than kMaxLicenceBytes
  kNoOpening,        // the text does not start with the line "LICENCE:["
  kBadLine,          // a line that is no name=value line
  kUnknownField,     // a name this format does not have
  kDuplicateField,   // a field that already came
  kFieldOutOfPlace,  // a later field where another belongs (reordered, or one missing)
  kMissingField,     // the text or the frame ends before every field came
  kBadValue,         // a field's value is not in its one accepted form
  kNoClosing,        // no line "]" after the signature
  kJunkAfterFrame,   // anything after the closing line and its line end
};

// A sentence for the code; with the field's name for the codes that concern
// one field (never anything taken from the text itself).
std::string LicenceReadText(LicenceReadCode code, size_t field);

// Reads text in one pass, in time linear in its size. kRead with *licence
// filled; otherwise the first fault found, with *field (when not null) the
// index of the field concerned (LicenceFieldName).
LicenceReadCode ReadLicenceText(std::string_view text, LicenceText* licence,
                                size_t* field = nullptr);

// A feature NAME: 1 to 64 of a-z 0-9 . _ -.
bool IsFeatureName(std::string_view name);

// The name of field `index` in the order above ("" past the end).
const char* LicenceFieldName(size_t index);

// Writes the body of terms (see above): true with *body, or false with
// *field = the first field whose value the reader would refuse (a control
// byte in the holder, an expiry before the start, ...), so that only a
// licence the reader accepts can be signed.
bool WriteLicenceBody(const LicenceTerms& terms, std::string* body, size_t* field);

// The fields of the body as (name, value) pairs, in order, spelt as the
// text spells them: for printing the terms.
Keys LicenceFields(const LicenceTerms& terms);

// The whole text: frame, body, signature line, closing line and LF.
std::string FramedLicence(std::string_view body, const uint8_t* signature);

}  // namespace tallyvar::licence

#endif  // TALLYVAR_LICENCE_LICENCETEXT_H_
