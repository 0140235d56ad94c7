// tallyvar collect [--lenient]: the fingerprint of this host on the console,
// for scripted roll-outs and machines without a desktop. It gathers the host
// facts as the fingerprint window does (strict, unless --lenient stores "n/a"
// for a fact that cannot be read) and prints the window's three memo lines.
// A failure names what failed in the window's words, Gather's reports
// (collector/ktallyvar.h). When the adapter whose MAC the fingerprint takes
// is a virtual one, a warning on the error stream says that the
// fingerprint may change when that adapter goes; the fingerprint is the
// same.
#include <cstdio>
#include <memory>
#include <string>

#include "cli/subcommand.h"
#include "collector/fingerprintframe.h"
#include "collector/fingerprintmac.h"
#include "collector/khostfingerprint.h"
#include "collector/ktallyvar.h"
#include "foundation/kstring.h"

namespace {

int Collect(bool lenient, CommandContext& context) {
  KTallyvar collector;
  if (collector.Gather(lenient ? KTallyvar::kGatherLenient : KTallyvar::kGatherStrict) != KTallyvar::kGathered)
    return context.Fail(kExitGatherFailed, GatherFailedText(collector.GetFailedKey()));
  KHostFingerPrint builder;
  KString result;
  if (!builder.Build(collector, result))
    return context.Fail(kExitGatherFailed, KTallyvar::kPackagingFailedText);
  std::printf("%s\n%s\n%s\n", kFingerprintOpening, result.CStr(), kFingerprintClosing);
  std::fflush(stdout);
  KNetworkAdapterManager manager;
  if (RefreshInMacOrder(manager) == 1) {
    const std::string warning = VirtualMacWarning(manager, FingerprintMacPosition(manager));
    if (!warning.empty()) context.Warn(warning);
  }
  return kExitOk;
}

}  // namespace

void DeclareCollect(CommandDeclaration& command) {
  auto lenient = std::make_shared<bool>(false);
  command.Summary("gather the host facts and print the fingerprint");
  command.Describe("Prints this host's fingerprint as the lines \"" TALLYVAR_FINGERPRINT_OPENING
                   "\", the text, \"" TALLYVAR_FINGERPRINT_CLOSING "\".\n"
                   "When the adapter whose MAC it takes is a virtual one (see 'tallyvar\n"
                   "adapters'), a warning says that the fingerprint may change when that\n"
                   "adapter goes.\n");
  command.Flag("--lenient", lenient.get(), "store \"n/a\" for a fact that cannot be read instead of failing");
  command.ExitCodes({kExitGatherFailed});
  command.Example("tallyvar collect > request.txt");
  command.Example("tallyvar collect --lenient   # \"n/a\" for a fact that cannot be read");
  command.Runs([lenient](CommandContext& context) { return Collect(*lenient, context); });
}
