// tallyvar register token revoke: ends a staff token and its sessions.
#include <memory>
#include <string>

#include "cli/keyoutput.h"
#include "cli/licence_commands.h"
#include "cli/register_commands.h"
#include "cli/subcommand.h"
#include "licence/utcstamp.h"
#include "register/staff.h"

using namespace tallyvar::licence;

namespace {

struct TokenRevokeOptions {
  RegisterOptions reg;
  std::string name;
  int64_t now = 0;
  bool hasNow = false;
};

int Revoke(const TokenRevokeOptions& options, CommandContext& context) {
  const int64_t now = TimeNow(options.hasNow, options.now);
  return WithRegister(context, options.reg, [&](Register& reg) {
    StaffToken revoked;
    reg.Transaction(true, [&] {
      revoked = RevokeStaffToken(reg, options.name, now);
      AuditTokenChange(reg, "revoke token", revoked, now);
    });
    if (options.reg.json)
      return context.Finish("{\"name\":" + JsonString(revoked.name) + ",\"revoked\":" +
                            JsonString(FormatUtcStamp(now)) + "}\n");
    std::string out;
    AppendKeyLine(&out, "token revoked " + FormatUtcStamp(now) + " ", "name", revoked.name);
    return context.Finish(out);
  }, RegisterUse::kChange);
}

}  // namespace

void DeclareRegisterTokenRevoke(CommandDeclaration& command) {
  command.Summary("end a staff token and its sessions");
  auto options = std::make_shared<TokenRevokeOptions>();
  command.Describe(
      "Revokes the token in use named NAME: the desk refuses it from its very\n"
      "next request, and every page session signed in with it ends. Exit code\n"
      "41 when no token in use has the name.");
  DeclareRegisterOptions(command, &options->reg);
  command.DateOption("--now", &options->now, CommandDeclaration::kDayStart, "take this time as now",
                     &options->hasNow);
  command.Operand("NAME", &options->name, "the token's name");
  command.Check([options] {
    return options->name.empty() ? std::string("give the token's NAME") : std::string();
  });
  command.ExitCodes({kExitRegister, kExitRegisterRecord});
  command.Example("tallyvar register token revoke alice");
  command.Runs([options](CommandContext& context) { return Revoke(*options, context); });
}
