// tallyvar register token add: records a staff token and prints it once.
#include <memory>
#include <ostream>
#include <string>

#include "cli/keyoutput.h"
#include "cli/licence_commands.h"
#include "cli/lineescape.h"
#include "cli/register_commands.h"
#include "cli/subcommand.h"
#include "register/staff.h"

namespace {

struct TokenAddOptions {
  RegisterOptions reg;
  std::string name, role;
  int64_t now = 0;
  bool hasNow = false;
};

int Add(const TokenAddOptions& options, CommandContext& context) {
  StaffRole role = StaffRole::kViewer;
  ReadStaffRole(options.role, &role);  // checked before
  const int64_t now = TimeNow(options.hasNow, options.now);
  return WithRegister(context, options.reg, [&](Register& reg) {
    std::string token;
    reg.Transaction(true, [&] {
      token = CreateStaffToken(reg, options.name, role, now);
      StaffToken made;
      made.name = options.name;
      made.role = role;
      AuditTokenChange(reg, "create token", made, now);
    });
    // Recorded: the token may be shown, this once.
    if (options.reg.json)
      return context.Finish("{\"token\":" + JsonString(token) + ",\"name\":" + JsonString(options.name) +
                            ",\"role\":" + JsonString(StaffRoleName(role)) + "}\n");
    context.Io().err << "tallyvar " << context.Name() << ": token " << options.name << " (" << StaffRoleName(role)
                     << ") recorded; it follows, and is shown only this once\n";
    return context.Finish(token + "\n");
  }, RegisterUse::kCreate);  // a desk may be set up before any request
}

}  // namespace

void DeclareRegisterTokenAdd(CommandDeclaration& command) {
  command.Summary("record a staff token and print it once");
  auto options = std::make_shared<TokenAddOptions>();
  command.Describe(
      "Records a token named --name (1 to 64 of A-Z a-z 0-9 . _ - @; it names\n"
      "its holder in the audit) with --role viewer or staff, and prints it on a\n"
      "line of its own: tvs_ and 43 characters. It is shown this once; the\n"
      "register keeps only its SHA-256. A name can be in use by one token at a\n"
      "time (exit code 27 while it is). --json prints {\"token\": ...}.");
  DeclareRegisterOptions(command, &options->reg);
  command.Option("--name", &options->name, "NAME", "the token's name: who holds it");
  command.Option("--role", &options->role, "ROLE", "viewer (searches and reads) or staff (also changes)");
  command.DateOption("--now", &options->now, CommandDeclaration::kDayStart, "take this time as now",
                     &options->hasNow);
  command.Check([options] {
    if (!IsStaffTokenName(options->name))
      return "--name is 1 to 64 of A-Z a-z 0-9 . _ - @, not '" + EscapeText(options->name, EscapeAs::kMessage) +
             "'";
    StaffRole role;
    if (!ReadStaffRole(options->role, &role))
      return "--role is viewer or staff, not '" + EscapeText(options->role, EscapeAs::kMessage) + "'";
    return std::string();
  });
  command.ExitCodes({kExitRegister, kExitExists});
  command.Example("tallyvar register token add --name alice --role staff");
  command.Runs([options](CommandContext& context) { return Add(*options, context); });
}
