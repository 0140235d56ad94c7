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

#include "licence/verify.h"

using namespace tallyvar::licence;

namespace {

const Ed25519PublicKey& Key() {
  static Ed25519PublicKey key = [] {
    const uint8_t raw[kEd25519KeyBytes] = {0xd7, 0x5a, 0x98, 0x01, 0x82, 0xb1, 0x0a, 0xb7,
                                           0xd5, 0x4b, 0xfe, 0xd3, 0xc9, 0x64, 0x07, 0x3a,
                                           0x0e, 0xe1, 0x72, 0xf3, 0xda, 0xa6, 0x23, 0x25,
                                           0xaf, 0x02, 0x1a, 0x68, 0xf7, 0x07, 0x51, 0x1a};
    Ed25519PublicKey made;
    if (!Ed25519PublicKey::FromRaw(raw, &made)) std::abort();
    return made;
  }();
  return key;
}

}  // namespace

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
  const LicenceVerdict verdict = VerifyLicence(text, Key(), ExpectedProduct::Any(), host, 1800000000);
  if ((verdict.status == LicenceStatus::kUnreadable) != (code != LicenceReadCode::kRead))
    std::abort();
  return 0;
}
