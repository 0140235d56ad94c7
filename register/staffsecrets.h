// The texts of the staff's secrets (register/staff.h): a token, a session id
// and a form's CSRF token are each 32 bytes written in base64url without
// padding, 43 characters. The forms are read strictly: only the one text
// that the bytes write is accepted (the last character carries 2 bits of
// nothing, which must be zero), so a secret has exactly one spelling and
// its digest (TextDigest, register/storedtext.h) finds it. Reading takes time linear in the text and stops at
// the first character that cannot belong.
#ifndef TALLYVAR_REGISTER_STAFFSECRETS_H_
#define TALLYVAR_REGISTER_STAFFSECRETS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr size_t kStaffSecretBytes = 32;
constexpr size_t kStaffSecretCharacters = 43;  // base64url of 32 bytes, unpadded
// A token's text begins with this, so that a leaked one is recognised as ours.
constexpr std::string_view kStaffTokenPrefix = "tvs_";

// bytes in base64url, unpadded.
std::string Base64Url(const uint8_t* bytes, size_t count);

// Whether text is the base64url of kStaffSecretBytes bytes, in its one form.
bool IsStaffSecretText(std::string_view text);

// Whether text is a token's text: the prefix, then a secret's text.
bool IsStaffTokenText(std::string_view text);

// A new secret's text from the random generator; "" when it failed.
std::string NewStaffSecret();

#endif  // TALLYVAR_REGISTER_STAFFSECRETS_H_
