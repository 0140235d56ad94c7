// Activation codes: what a customer types to turn a fingerprint into a
// licence. A code is 23 random characters and a check character, 24 in all,
// in Crockford's base32 alphabet (0-9 and A-Z without I, L, O and U), shown
// in six groups of four joined by hyphens:
//
//   7KQ4-M2ZD-XW9C-0RHT-B5NE-GJ3A
//
// 23 characters carry 115 random bits. The check character makes the
// weighted sum of all 24 values, taken as elements of GF(32) with weights
// the powers of a primitive element, come to zero: any one character typed
// wrong changes the sum, and so does any two neighbours swapped (their
// difference times a weight times (1 + the element), never zero).
//
// A typed code is read in either case, with or without the hyphens (one at a
// time, between two characters), the surrounding white space ignored, and
// I and L read as 1, O as 0, as the alphabet intends. Everything else is
// refused, in time linear in the input and without echoing it.
#ifndef TALLYVAR_REGISTER_ACTIVATIONCODE_H_
#define TALLYVAR_REGISTER_ACTIVATIONCODE_H_

#include <cstddef>
#include <string>
#include <string_view>

constexpr size_t kActivationCodeCharacters = 24;  // the check character last
constexpr size_t kActivationCodeGroup = 4;
// The characters a listing shows of a code: its last group.
constexpr size_t kActivationCodeTailCharacters = 4;

enum class CodeReadCode {
  kRead = 0,
  kEmpty,         // nothing but white space
  kBadCharacter,  // a character that no code holds (or a hyphen out of place)
  kWrongLength,   // not 24 characters
  kCheckFailed,   // a character mistyped or two swapped
};

// A sentence for the code, for a person; names nothing from the input.
const char* CodeReadText(CodeReadCode code);

// Reads a typed code: kRead with *canonical = its 24 characters, upper
// case, without hyphens. Inputs longer than a few times a code are refused
// unread (kWrongLength).
CodeReadCode ReadActivationCode(std::string_view typed, std::string* canonical);

// A new code, in canonical form, from the random generator; "" when the
// generator failed.
std::string NewActivationCode();

// The canonical code in its groups, as printed: "XXXX-XXXX-...".
std::string GroupedActivationCode(const std::string& canonical);


// The stored form of a code: SHA-256 of its canonical form, 64 hex digits.
// A code is never stored itself.
std::string ActivationCodeDigest(const std::string& canonical);

#endif  // TALLYVAR_REGISTER_ACTIVATIONCODE_H_
