// Verifying a licence through the C interface: against this host's facts
// (Windows) or a fingerprint's (any build).
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "capi/handles.h"
#include "capi/hostlock.h"
#include "capi/tallyvar.h"
#include "capi/textinput.h"
#include "collector/fingerprinttext.h"
#include "container/klicencefile.h"
#include "licence/hex.h"
#ifdef _WIN32
#include "licence/hostfacts.h"
#endif

using tallyvar::capi::Body;
using tallyvar::capi::CheckVerifier;
using tallyvar::capi::Result;
using tallyvar::capi::Verifier;
using tallyvar::capi::Guarded;
using tallyvar::capi::PlatformTextToUtf8;
using tallyvar::capi::ReadNamedFile;
using tallyvar::capi::StatusOf;
using tallyvar::licence::HostFacts;
using tallyvar::licence::kMaxLicenceBytes;
using tallyvar::licence::kSerialBytes;
using tallyvar::licence::LicenceChecks;
using tallyvar::licence::LicenceStatus;
using tallyvar::licence::ToHex;

namespace {

// Longer than any fingerprint the window makes by far; refused unread.
constexpr size_t kMaxFingerprintBytes = 1 << 20;

// What every verify call checks before it looks at a licence.
int CheckReady(const tallyvar_verifier* verifier, tallyvar_result** result) {
  if (result == nullptr) return TALLYVAR_E_NULL;
  *result = nullptr;
  if (const int rc = CheckVerifier(verifier); rc != TALLYVAR_OK) return rc;
  if (Body(verifier)->keys.empty()) return TALLYVAR_E_NO_KEY;
  if (!Body(verifier)->product) return TALLYVAR_E_NO_PRODUCT;
  return TALLYVAR_OK;
}

int64_t Now(const Verifier& verifier) {
  if (verifier.now != TALLYVAR_CLOCK) return verifier.now;
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The facts of a fingerprint text in any form a person hands it over in, read
// as the command line reads one: TALLYVAR_OK or TALLYVAR_E_FINGERPRINT.
int FingerprintFacts(std::string_view fingerprint, HostFacts* host) {
  if (fingerprint.size() > kMaxFingerprintBytes) return TALLYVAR_E_FINGERPRINT;
  std::string input(fingerprint);
  DecodeTextForm(&input);
  const std::string sealed = ExtractSealedText(input);
  KLicenceFile container("", nullptr, 1);
  if (container.Deserialize(sealed.data(), sealed.size()) != kLicenceSuccess) return TALLYVAR_E_FINGERPRINT;
  tallyvar::container::AppendKeys(container, &host->facts);
  return TALLYVAR_OK;
}

// This host's facts with every adapter's MAC: TALLYVAR_OK, TALLYVAR_E_HOST or
// TALLYVAR_E_UNSUPPORTED.
int OwnFacts(HostFacts* host) {
#ifdef _WIN32
  std::lock_guard<std::mutex> lock(tallyvar::capi::HostFactsLock());
  std::string unreadable;
  return tallyvar::licence::GatherHostFacts(host, &unreadable) ? TALLYVAR_OK : TALLYVAR_E_HOST;
#else
  (void)host;
  return TALLYVAR_E_UNSUPPORTED;
#endif
}

// The verdict on licence against host, as a new result: its status.
int Judge(const Verifier& verifier, std::string_view licence, const HostFacts& host,
          tallyvar_result** result) {
  LicenceChecks checks;
  if (verifier.revoked) checks.revoked = &*verifier.revoked;
  if (verifier.lastSeen != TALLYVAR_CLOCK) {
    checks.hasLastSeen = true;
    checks.lastSeen = verifier.lastSeen;
  }
  // A text longer than any licence is cut to one byte more, which the reader
  // refuses as too large without reading the rest.
  if (licence.size() > kMaxLicenceBytes) licence = licence.substr(0, kMaxLicenceBytes + 1);
  auto made = std::make_unique<Result>();
  made->verdict = tallyvar::licence::VerifyLicence(licence, verifier.keys, *verifier.product, host,
                                                   Now(verifier), checks);
  made->status = StatusOf(made->verdict.status);
  const auto& terms = made->verdict.licence.terms;
  for (const std::string& feature : terms.features) made->features += (made->features.empty() ? "" : ",") + feature;
  made->serial = ToHex(terms.serial, kSerialBytes);
  if (made->verdict.macAdapter) made->adapterDescription = PlatformTextToUtf8(made->verdict.macAdapter->description);
  const int status = made->status;
  *result = tallyvar::capi::Handle(made.release());
  return status;
}

int VerifyOnHost(const tallyvar_verifier* verifier, std::string_view licence, tallyvar_result** result) {
  HostFacts host;
  if (const int rc = OwnFacts(&host); rc != TALLYVAR_OK) return rc;
  return Judge(*Body(verifier), licence, host, result);
}

int VerifyAgainst(const tallyvar_verifier* verifier, std::string_view licence, const char* fingerprint,
                  size_t fingerprintLength, tallyvar_result** result) {
  HostFacts host;
  if (const int rc = FingerprintFacts(std::string_view(fingerprint, fingerprintLength), &host); rc != TALLYVAR_OK)
    return rc;
  return Judge(*Body(verifier), licence, host, result);
}

}  // namespace

extern "C" {

int TALLYVAR_CALL tallyvar_verify(const tallyvar_verifier* verifier, const char* licence, size_t length,
                                  tallyvar_result** result) {
  if (const int rc = CheckReady(verifier, result); rc != TALLYVAR_OK) return rc;
  if (licence == nullptr) return TALLYVAR_E_NULL;
  return Guarded([&] { return VerifyOnHost(verifier, std::string_view(licence, length), result); });
}

int TALLYVAR_CALL tallyvar_verify_file(const tallyvar_verifier* verifier, const char* path,
                                       tallyvar_result** result) {
  if (const int rc = CheckReady(verifier, result); rc != TALLYVAR_OK) return rc;
  return Guarded([&] {
    std::string text;
    if (const int rc = ReadNamedFile(path, kMaxLicenceBytes, &text); rc != TALLYVAR_OK) return rc;
    return VerifyOnHost(verifier, text, result);
  });
}

int TALLYVAR_CALL tallyvar_verify_fingerprint(const tallyvar_verifier* verifier, const char* licence,
                                              size_t length, const char* fingerprint, size_t fingerprint_length,
                                              tallyvar_result** result) {
  if (const int rc = CheckReady(verifier, result); rc != TALLYVAR_OK) return rc;
  if (licence == nullptr || fingerprint == nullptr) return TALLYVAR_E_NULL;
  return Guarded([&] {
    return VerifyAgainst(verifier, std::string_view(licence, length), fingerprint, fingerprint_length, result);
  });
}

int TALLYVAR_CALL tallyvar_verify_file_fingerprint(const tallyvar_verifier* verifier, const char* path,
                                                   const char* fingerprint, size_t fingerprint_length,
                                                   tallyvar_result** result) {
  if (const int rc = CheckReady(verifier, result); rc != TALLYVAR_OK) return rc;
  if (fingerprint == nullptr) return TALLYVAR_E_NULL;
  return Guarded([&] {
    std::string text;
    if (const int rc = ReadNamedFile(path, kMaxLicenceBytes, &text); rc != TALLYVAR_OK) return rc;
    return VerifyAgainst(verifier, text, fingerprint, fingerprint_length, result);
  });
}

}  // extern "C"
