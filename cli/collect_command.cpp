// tallyvar collect [--lenient]: the fingerprint of this host on the console,
// for scripted roll-outs and machines without a desktop. It gathers the host
// facts as the fingerprint window does (strict, unless --lenient stores "n/a"
// for a fact that cannot be read) and prints the window's three memo lines.
//
// Exit codes: 0 printed; 1 usage error; 4 a fact failed (strict), 2 sealing
// failed, each with Gather's report of it (collector/ktallyvar.h) on
// standard error.
#include <cstdio>
#include <cstring>

#include "cli/windows_commands.h"
#include "collector/fingerprintframe.h"
#include "collector/khostfingerprint.h"
#include "collector/ktallyvar.h"
#include "foundation/kstring.h"

namespace {

const int kUsageError = 1;
const int kPackagingFailed = 2;
const int kCollectFailed = 4;

const char kUsage[] =
    "usage: tallyvar collect [--lenient]\n"
    "  Prints this host's fingerprint as the lines \"" TALLYVAR_FINGERPRINT_OPENING "\", the text, \""
    TALLYVAR_FINGERPRINT_CLOSING "\".\n"
    "  --lenient  store \"n/a\" for a fact that cannot be read instead of failing\n";

}  // namespace

int RunCollect(int argc, char** argv) {
  bool lenient = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--lenient") == 0) {
      lenient = true;
    } else if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "tallyvar collect: unexpected argument \"%s\"\n%s", argv[i], kUsage);
      return kUsageError;
    }
  }

  KTallyvar collector;
  if (collector.Gather(lenient ? KTallyvar::kGatherLenient : KTallyvar::kGatherStrict) != KTallyvar::kGathered) {
    std::fprintf(stderr, "%s\n", GatherFailedText(collector.GetFailedKey()).c_str());
    return kCollectFailed;
  }
  KHostFingerPrint builder;
  KString result;
  if (!builder.Build(collector, result)) {
    std::fprintf(stderr, "%s\n", KTallyvar::kPackagingFailedText);
    return kPackagingFailed;
  }
  std::printf("%s\n%s\n%s\n", kFingerprintOpening, result.CStr(), kFingerprintClosing);
  std::fflush(stdout);
  return 0;
}
