// This host's fingerprint as the window shows it (Windows builds).
#include <cstring>
#include <string>

#include "capi/handles.h"
#include "capi/hostlock.h"
#include "capi/tallyvar.h"
#ifdef _WIN32
#include "collector/fingerprintframe.h"
#include "collector/khostfingerprint.h"
#include "collector/ktallyvar.h"
#include "foundation/kstring.h"
#endif

using tallyvar::capi::Guarded;

#ifdef _WIN32
namespace tallyvar::capi {

std::mutex& HostFactsLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace tallyvar::capi
#endif

namespace {

// The window's three memo lines, gathered strictly as the window gathers:
// TALLYVAR_OK with *text, TALLYVAR_E_HOST or TALLYVAR_E_UNSUPPORTED.
int HostFingerprint(std::string* text) {
#ifdef _WIN32
  std::lock_guard<std::mutex> lock(tallyvar::capi::HostFactsLock());
  KTallyvar collector;
  if (collector.Gather(KTallyvar::kGatherStrict) != KTallyvar::kGathered) return TALLYVAR_E_HOST;
  KHostFingerPrint builder;
  KString sealed;
  if (!builder.Build(collector, sealed)) return TALLYVAR_E_HOST;
  *text = std::string(kFingerprintOpening) + "\r\n" + sealed.CStr() + "\r\n" + kFingerprintClosing;
  return TALLYVAR_OK;
#else
  (void)text;
  return TALLYVAR_E_UNSUPPORTED;
#endif
}

}  // namespace

extern "C" {

int TALLYVAR_CALL tallyvar_host_fingerprint(char* buffer, size_t size, size_t* length) {
  if (buffer == nullptr && size > 0) return TALLYVAR_E_NULL;
  return Guarded([&] {
    std::string text;
    if (const int rc = HostFingerprint(&text); rc != TALLYVAR_OK) return rc;
    if (length != nullptr) *length = text.size();
    if (size <= text.size()) return TALLYVAR_E_BUFFER;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return TALLYVAR_OK;
  });
}

}  // extern "C"
