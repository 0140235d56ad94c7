// tallyvar register revoke: marks licences revoked, all or none.
#include <memory>
#include <string>
#include <vector>

#include "cli/keyoutput.h"
#include "cli/lineescape.h"
#include "cli/licence_commands.h"
#include "cli/register_commands.h"
#include "cli/subcommand.h"
#include "licence/hex.h"
#include "licence/utcstamp.h"

using namespace tallyvar::licence;

namespace {

struct RevokeOptions {
  RegisterOptions reg;
  int64_t now = 0;
  bool hasNow = false;
  std::vector<std::string> serials;
};

int Revoke(const RevokeOptions& options, CommandContext& context) {
  const int64_t now = TimeNow(options.hasNow, options.now);
  return WithRegister(context, options.reg, [&](Register& reg) {
    std::vector<LicenceRecord> revoked;
    reg.Transaction(true, [&] { revoked = reg.Revoke(options.serials, now); });
    std::string out;
    for (const LicenceRecord& licence : revoked) {
      if (options.reg.json) out += LicenceJson(licence) + "\n";
      else AppendLicence(&out, "", licence);
    }
    return context.Finish(out);
  }, RegisterUse::kChange);
}

}  // namespace

void DeclareRegisterRevoke(CommandDeclaration& command) {
  command.Summary("mark licences revoked");
  auto options = std::make_shared<RevokeOptions>();
  command.Describe(
      "Marks each licence SERIAL (32 hex digits, as 'licence show' prints it)\n"
      "revoked at the time of the run, in one transaction: when one serial is not\n"
      "in the register, none is revoked. A licence revoked before keeps its time.\n"
      "Prints each licence's line. 'tallyvar register revocations' then writes\n"
      "the signed list that carries them to machines that are never online.");
  DeclareRegisterOptions(command, &options->reg);
  command.DateOption("--now", &options->now, CommandDeclaration::kDayStart,
                     "take this time as the revocation time", &options->hasNow);
  command.Operands("SERIAL", &options->serials, "the licences' serials");
  command.Check([options] {
    if (options->serials.empty()) return std::string("give at least one SERIAL");
    for (const std::string& serial : options->serials)
      if (!IsLowerHex(serial, kSerialBytes * 2))
        return "SERIAL is 32 lower-case hex digits, not '" + EscapeText(serial, EscapeAs::kMessage) + "'";
    return std::string();
  });
  command.ExitCodes({kExitRegister, kExitRegisterRecord});
  command.Example("tallyvar register revoke 48ce600e709c3e8d3f2ededb47dfbcae");
  command.Runs([options](CommandContext& context) { return Revoke(*options, context); });
}
