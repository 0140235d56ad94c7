// Fuzz target for the staff's texts from outside: a token (an API request's
// Authorization header), a session id (a cookie) and a MAC address typed
// into a search.
//
// A text read as a token or session id is in its one form: of its length,
// and a session id with the token's prefix is a token. A MAC that reads is
// 12 upper-case hex digits, and each of its forms reads back to them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "register/macaddress.h"
#include "register/staffsecrets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (IsStaffTokenText(text) && text.size() != kStaffTokenPrefix.size() + kStaffSecretCharacters) std::abort();
  if (IsStaffSecretText(text)) {
    if (text.size() != kStaffSecretCharacters) std::abort();
    if (!IsStaffTokenText(std::string(kStaffTokenPrefix) + std::string(text))) std::abort();
  }
  std::string digits;
  if (!ReadMacAddress(text, &digits)) {
    if (!digits.empty()) std::abort();
    return 0;
  }
  if (digits.size() != 12 || digits.find_first_not_of("0123456789ABCDEF") != std::string::npos) std::abort();
  for (const std::string& form : MacAddressForms(digits)) {
    std::string again;
    if (!ReadMacAddress(form, &again) || again != digits) std::abort();
  }
  return 0;
}
