// tallyvar register token list: the staff tokens, never the tokens themselves.
#include <memory>
#include <string>

#include "cli/keyoutput.h"
#include "cli/register_commands.h"
#include "cli/subcommand.h"
#include "licence/utcstamp.h"
#include "register/staff.h"

using namespace tallyvar::licence;

namespace {

std::string Stamp(const std::optional<int64_t>& time) { return time ? FormatUtcStamp(*time) : std::string(); }
std::string JsonStamp(const std::optional<int64_t>& time) { return time ? JsonString(Stamp(time)) : "null"; }

int List(const RegisterOptions& options, CommandContext& context) {
  return WithRegister(context, options, [&](Register& reg) {
    std::vector<StaffToken> tokens;
    reg.Transaction(false, [&] { tokens = StaffTokens(reg); });
    std::string out;
    for (const StaffToken& t : tokens) {
      // A name is checked when made, but read here from a file anyone may
      // have written: escaped all the same.
      if (options.json) {
        out += "{\"name\":" + JsonString(t.name) + ",\"role\":" + JsonString(StaffRoleName(t.role)) +
               ",\"created\":" + JsonString(FormatUtcStamp(t.created)) + ",\"last_used\":" + JsonStamp(t.lastUsed) +
               ",\"revoked\":" + JsonStamp(t.revoked) + "}\n";
        continue;
      }
      std::string words = std::string("token role ") + StaffRoleName(t.role) + " created " + Stamp(t.created) +
                          " last used " + (t.lastUsed ? Stamp(t.lastUsed) : "never");
      if (t.revoked) words += " revoked " + Stamp(t.revoked);
      AppendKeyLine(&out, words + " ", "name", t.name);
    }
    return context.Finish(out);
  }, RegisterUse::kLookUp);
}

}  // namespace

void DeclareRegisterTokenList(CommandDeclaration& command) {
  command.Summary("list the staff tokens (never the tokens themselves)");
  auto options = std::make_shared<RegisterOptions>();
  command.Describe(
      "Prints each token, oldest first: its role, when it was made and last\n"
      "used, when it was revoked, and its name. The tokens themselves are not\n"
      "in the register. --json prints one object a line.");
  DeclareRegisterOptions(command, options.get());
  command.ExitCodes({kExitRegister});
  command.Example("tallyvar register token list");
  command.Runs([options](CommandContext& context) { return List(*options, context); });
}
