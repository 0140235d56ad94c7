// tallyvar collect [--lenient]: the fingerprint of this host on the console,
// for scripted roll-outs and machines without a desktop. It gathers the host
// facts as the fingerprint window does (strict, unless --lenient stores "n/a"
// for a fact that cannot be read) and prints the window's three memo lines.
// A failure names what failed in the window's words, Gather's reports
// (collector/ktallyvar.h).
#include <cstdio>
#include <memory>
#include <string>

#include "cli/subcommand.h"
#include "collector/fingerprintframe.h"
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
  return kExitOk;
}

}  // namespace

void DeclareCollect(CommandDeclaration& command) {
  auto lenient = std::make_shared<bool>(false);
  command.Summary("gather the host facts and print the fingerprint");
  command.Describe("Prints this host's fingerprint as the lines \"" TALLYVAR_FINGERPRINT_OPENING
                   "\", the text, \"" TALLYVAR_FINGERPRINT_CLOSING "\".\n");
  command.Flag("--lenient", lenient.get(), "store \"n/a\" for a fact that cannot be read instead of failing");
  command.ExitCodes({kExitGatherFailed});
  command.Example("tallyvar collect > request.txt");
  command.Example("tallyvar collect --lenient   # \"n/a\" for a fact that cannot be read");
  command.Runs([lenient](CommandContext& context) { return Collect(*lenient, context); });
}
