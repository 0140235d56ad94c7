// Fuzz target for the address validator: the texts an adapter configuration
// takes from the command line, and the rule flags. The first two input bytes
// are the flags (low and high byte of the rule flags' two halves), the rest
// the text. Every call must end in bounded time, and the answers must agree:
// a valid text is well formed, Normalize only shrinks and keeps the text
// well formed, and a text without leading zeros normalizes to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "netlib/ipaddrvalidator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t flags = data[0] | (static_cast<uint32_t>(data[1] & 0x03) << 16);
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  KIPAddrValidator validator;
  const bool wellFormed = validator.IsWellFormed(text.c_str());
  const bool valid = validator.Validate(text.c_str(), flags);
  if (valid && !wellFormed) std::abort();
  uint32_t value = 0;
  if (KIPAddrValidator::ReadAddress(text.c_str(), &value) && !wellFormed) std::abort();
  // The limited broadcast is never a host address.
  if (valid && !(flags & IIPAddrValidator::ValidateMask) && value == 0xFFFFFFFFu) std::abort();

  std::string normalized = text;
  const bool normalizedOk = validator.Normalize(&normalized[0]);
  if (normalizedOk != wellFormed) std::abort();
  const size_t length = std::strlen(normalized.c_str());
  if (!normalizedOk) {
    if (normalized != text) std::abort();  // left untouched
    return 0;
  }
  if (length > std::strlen(text.c_str())) std::abort();
  normalized.resize(length);
  if (!validator.IsWellFormed(normalized.c_str())) std::abort();
  std::string again = normalized;
  validator.Normalize(&again[0]);
  if (std::strcmp(again.c_str(), normalized.c_str()) != 0) std::abort();  // idempotent
  bool leadingZero = false;
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '0' && (i == 0 || text[i - 1] == '.') && text[i + 1] >= '0' && text[i + 1] <= '9')
      leadingZero = true;
  if (!leadingZero && normalized != text.substr(0, length)) std::abort();
  return 0;
}
