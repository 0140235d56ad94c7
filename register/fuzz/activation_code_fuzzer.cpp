// Fuzz target for the activation code reader.
//
// The input is a typed code. Every read ends in a code with a sentence; a
// code that reads is 24 canonical characters that read again to themselves,
// grouped or not, and its grouped form is the printed shape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "register/activationcode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view typed(reinterpret_cast<const char*>(data), size);
  std::string canonical;
  const CodeReadCode code = ReadActivationCode(typed, &canonical);
  if (*CodeReadText(code) == '\0') std::abort();
  if (code != CodeReadCode::kRead) {
    if (!canonical.empty()) std::abort();
    return 0;
  }
  if (canonical.size() != kActivationCodeCharacters) std::abort();
  std::string again;
  if (ReadActivationCode(canonical, &again) != CodeReadCode::kRead || again != canonical) std::abort();
  const std::string grouped = GroupedActivationCode(canonical);
  if (grouped.size() != kActivationCodeCharacters + kActivationCodeCharacters / kActivationCodeGroup - 1)
    std::abort();
  if (ReadActivationCode(grouped, &again) != CodeReadCode::kRead || again != canonical) std::abort();
  return 0;
}
