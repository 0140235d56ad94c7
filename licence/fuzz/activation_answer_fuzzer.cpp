// Fuzz target for the reader of the licence desk's activation answer.
//
// The input's first byte chooses the HTTP status (200 and the error
// statuses the desk uses, and one it never does), the rest is the body. The
// reader must end in one of its three kinds: a licence with every field in
// its range, a refusal whose name is a plain token, or a malformed answer
// with a reason; never a fault, whatever the body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "licence/activation.h"

using namespace tallyvar::licence;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const int kStatuses[] = {200, 400, 404, 409, 410, 413, 415, 422, 429, 500, 503, 302};
  const int status = kStatuses[data[0] % (sizeof kStatuses / sizeof kStatuses[0])];
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  const ActivationAnswer answer = ReadActivationAnswer(status, body);
  switch (answer.kind) {
    case ActivationAnswerKind::kLicence:
      if (status != 200 || answer.licence.empty() || answer.machine < 1 || answer.seatsUsed < 0 ||
          answer.seats < 0 || answer.changed.size() > 16)
        std::abort();
      break;
    case ActivationAnswerKind::kRefusal:
      if (status < 400 || answer.error.empty() || answer.error.size() > 32) std::abort();
      for (const char c : answer.error)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) std::abort();
      break;
    case ActivationAnswerKind::kMalformed:
      if (answer.why.empty()) std::abort();
      break;
  }
  return 0;
}
