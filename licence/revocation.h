// Offline revocation: a vendor's signed list of withdrawn licence serials,
// carried to machines that are never online. Its one canonical form:
//
//   REVOKED:[
//   format=1
//   issued=<yyyymmdd-hhmmss, UTC>
//   key=<16 hex digits: the id of the key that signed it (licence/ed25519.h)>
//   serial=<32 hex digits>          zero or more, strictly ascending
//   signature=<128 hex digits: Ed25519 over the body>
//   ]
//
// Hex digits are lower case; strictly ascending means sorted with no serial
// twice, so a set of serials has one spelling. The body is the lines from
// "format=" to the last serial line, each ended by one LF. Line ends and the
// end of the text are as for a licence (licence/licencetext.h). A list holds
// at most kMaxRevokedSerials serials and is refused unread beyond
// kMaxRevocationBytes.
//
// A list counts only once its signature verifies under a key the verifier
// holds. One that does not — altered, or signed by a key the verifier lacks —
// is an error, never an empty list: otherwise removing a serial, or signing
// an empty list with any key, would undo a revocation.
#ifndef TALLYVAR_LICENCE_REVOCATION_H_
#define TALLYVAR_LICENCE_REVOCATION_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "licence/ed25519.h"

namespace tallyvar::licence {

// Generous: a register leaves out the licences that have expired, so only
// the revoked licences still in their term count. A list this long is about
// 41 MB, read in one pass.
constexpr size_t kMaxRevokedSerials = 1000000;
// The frame and the fixed lines, then one "serial=" line (CRLF) per serial.
constexpr size_t kMaxRevocationBytes = 512 + kMaxRevokedSerials * 41;
constexpr char kRevocationOpening[] = "REVOKED:[";

struct RevocationList {
  int64_t issued = 0;
  std::string keyId;
  std::vector<std::string> serials;  // 32 hex digits each, strictly ascending
  std::string body;
  uint8_t signature[kEd25519SignatureBytes] = {};
};

enum class RevocationReadCode {
  kRead = 0,
  kTooLarge,        // more than kMaxRevocationBytes
  kNoOpening,       // the text does not start with the line "REVOKED:["
  kMissingField,    // the text ends before format, issued, key and signature came
  kFieldOutOfPlace, // a line that is not the field that belongs there
  kBadValue,        // a value not in its one accepted form
  kNotAscending,    // a serial not above the one before it (out of order, or twice)
  kTooMany,         // more than kMaxRevokedSerials serials
  kNoClosing,       // no line "]" after the signature
  kJunkAfterFrame,  // anything after the closing line and its line end
};

// A sentence for the code (never anything taken from the text).
const char* RevocationReadText(RevocationReadCode code);

// Reads text in one pass, in time linear in its size; nothing is trusted
// until the signature has been checked (CheckRevocationList).
RevocationReadCode ReadRevocationList(std::string_view text, RevocationList* list);

// The body for the serials (sorted and made unique here, each checked to be
// 32 lower-case hex digits) issued at `issued` under key id keyId: true with
// *body; false for a bad serial (*badSerial its index) or too many.
bool WriteRevocationBody(int64_t issued, const std::string& keyId, std::vector<std::string> serials,
                         std::string* body, size_t* badSerial);

// The whole text: frame, body, signature line, closing line and LF.
std::string FramedRevocationList(std::string_view body, const uint8_t* signature);

// Signs a list of serials (the vendor's side): true with *text, read back
// before it is returned; false with *error for a serial not in its one form
// (its index named, never its value), too many serials, or a failure of the
// key or the signature.
bool IssueRevocationList(int64_t issued, const std::vector<std::string>& serials,
                         const Ed25519PrivateKey& key, std::string* text, std::string* error);

enum class RevocationStatus {
  kTrusted = 0,  // read, and signed by one of the keys
  kUnreadable,   // not a list in its one form (the read code says why)
  kUnknownKey,   // signed by a key none of the keys is (list.keyId names it)
  kForged,       // the named key is held but the signature does not verify
};

// Reads text and checks its signature under the key the list names
// (*readCode, when not null: why an unreadable list is).
RevocationStatus CheckRevocationList(std::string_view text, const PublicKeys& keys, RevocationList* list,
                                     RevocationReadCode* readCode);

// True when a trusted list names serial (32 hex digits).
bool IsRevoked(const RevocationList& list, std::string_view serial);

}  // namespace tallyvar::licence

#endif  // TALLYVAR_LICENCE_REVOCATION_H_
