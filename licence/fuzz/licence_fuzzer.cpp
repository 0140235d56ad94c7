// Fuzz target for the licence reader and the verdict.
//
// The input is a licence text. It must end in a read code; a text that reads
// must write back to exactly the signed body (one spelling per licence), and
// the verdict under a fixed key must be reached without a fault. The seeds
// are licences signed by a key made for them and then thrown away, so past
// the reader every seed stops at the signature; licence_fuzzer.dict holds the
// format's tokens.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "licence/fuzz/fuzzkey.h"
#include "licence/verify.h"

using namespace tallyvar::licence;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  LicenceText licence;
  size_t field = 0;
  const LicenceReadCode code = ReadLicenceText(text, &licence, &field);
  if (code == LicenceReadCode::kRead) {
    std::string body;
    if (!WriteLicenceBody(licence.terms, &body, &field) || body != licence.body) std::abort();
  } else if (LicenceReadText(code, field).empty()) {
    std::abort();
  }
  const Keys host = {{"host.hostname", "WS-0142"}, {"host.macaddress", "001A2B3C4D5E"}};
  const LicenceVerdict verdict = VerifyLicence(text, FuzzKey(), ExpectedProduct::Any(), host, 1800000000);
  if ((verdict.status == LicenceStatus::kUnreadable) != (code != LicenceReadCode::kRead))
    std::abort();
  return 0;
}
