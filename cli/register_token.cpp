// tallyvar register token: the staff's tokens for the desk's staff pages and
// API (register/staff.h); add, list and revoke are its nested subcommands.
#include "cli/register_commands.h"
#include "cli/subcommand.h"
#include "register/staff.h"

void DeclareRegisterToken(CommandDeclaration& command) {
  command.Summary("the staff's tokens for the desk's staff pages and API");
  command.Describe(
      "A token lets one of the vendor's staff sign in to the desk's staff pages\n"
      "(/desk) or call its staff API (/api/v1/, 'Authorization: Bearer TOKEN').\n"
      "Its role is viewer (searches and reads) or staff (also revokes licences,\n"
      "moves seats and creates entitlements). add prints a new token once; the\n"
      "register keeps only its SHA-256. list shows them without the tokens;\n"
      "revoke ends one, and its sessions with it. add and revoke are recorded in\n"
      "the audit ('register audit') by the actor \"command line\".");
  command.Example("tallyvar register token add --name alice --role staff");
}

// The audit entry of a token's change made here.
void AuditTokenChange(Register& reg, const std::string& action, const StaffToken& token, int64_t now) {
  AuditEntry entry;
  entry.time = now;
  entry.actor = kCommandLineActor;
  entry.action = action;
  entry.detail = "token " + token.name + " (" + StaffRoleName(token.role) + ")";
  RecordAudit(reg, entry);
}
