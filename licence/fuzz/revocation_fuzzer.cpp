// Fuzz target for the revocation list reader.
//
// The input is a revocation list. It must end in a read code with a
// sentence; a list that reads must write back to exactly its signed body
// (one spelling per set of serials), hold its serials strictly ascending,
// and be checked under a fixed key without a fault. The seeds are lists
// signed by a key made for them and then thrown away, so every seed stops
// at the signature; revocation_fuzzer.dict holds the format's tokens.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "licence/fuzz/fuzzkey.h"
#include "licence/revocation.h"

using namespace tallyvar::licence;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  RevocationList list;
  const RevocationReadCode code = ReadRevocationList(text, &list);
  if (*RevocationReadText(code) == '\0') std::abort();
  if (code == RevocationReadCode::kRead) {
    for (size_t i = 1; i < list.serials.size(); ++i)
      if (!(list.serials[i - 1] < list.serials[i])) std::abort();
    std::string body;
    size_t bad = 0;
    if (!WriteRevocationBody(list.issued, list.keyId, list.serials, &body, &bad) || body != list.body)
      std::abort();
  }
  RevocationList checked;
  RevocationReadCode checkedCode = RevocationReadCode::kRead;
  const RevocationStatus status = CheckRevocationList(text, {FuzzKey()}, &checked, &checkedCode);
  if ((status == RevocationStatus::kUnreadable) != (code != RevocationReadCode::kRead) || checkedCode != code)
    std::abort();
  return 0;
}
