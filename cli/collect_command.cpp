// tallyvar collect [--lenient]: the fingerprint of this host on the console,
// for scripted roll-outs and machines without a desktop. It gathers the host
// facts as the fingerprint window does (strict, unless --lenient stores "n/a"
// for a fact that cannot be read) and prints the window's three memo lines.
// A failure names what failed in the window's words: "Information Collect
// Failed (<key>)" for a fact, "(Packaging Failed)" for the sealing.
#include <cstdio>
#include <memory>
#include <string>

#include "cli/subcommand.h"
#include "collector/khostfingerprint.h"
#include "collector/ktallyvar.h"
#include "container/fingerprintframe.h"
#include "foundation/kstring.h"

namespace {

const unsigned char kStrict = 1;
const unsigned char kLenient = 0;

int Collect(bool lenient, CommandContext& context) {
  KTallyvar collector;
  if (collector.Gather(lenient ? kLenient : kStrict) != 0)
    return context.Fail(kExitGatherFailed,
                        std::string("Information Collect Failed (") + collector.GetFailedKey() + ")");
  KHostFingerPrint builder;
  KString result;
  if (!builder.Build(collector, result))
    return context.Fail(kExitGatherFailed, "Information Collect Failed: (Packaging Failed)");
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
  command.Runs([lenient](CommandContext& context) { return Collect(*lenient, context); });
}
