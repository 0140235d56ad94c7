// tallyvar register audit: what the staff changed, newest first.
#include <memory>
#include <string>

#include "cli/keyoutput.h"
#include "cli/lineescape.h"
#include "cli/register_commands.h"
#include "cli/subcommand.h"
#include "licence/utcstamp.h"
#include "register/staff.h"

using namespace tallyvar::licence;

namespace {

// Entries read a page at a time, so that memory holds one page of them
// however long the audit is (the output is built whole: one transaction).
const size_t kPage = 500;

struct AuditOptions {
  RegisterOptions reg;
  int64_t since = 0;
  bool hasSince = false;
};

std::string Json(const AuditEntry& e) {
  return "{\"id\":" + std::to_string(e.id) + ",\"time\":" + JsonString(FormatUtcStamp(e.time)) +
         ",\"actor\":" + JsonString(e.actor) + ",\"action\":" + JsonString(e.action) +
         ",\"machine\":" + (e.machine ? std::to_string(*e.machine) : "null") +
         ",\"serial\":" + (e.serial ? JsonString(*e.serial) : "null") +
         ",\"entitlement\":" + (e.entitlement ? std::to_string(*e.entitlement) : "null") +
         ",\"detail\":" + JsonString(e.detail) + "}";
}

// "STAMP ACTION [machine N] [licence SERIAL] [entitlement N] actor=NAME",
// then "  detail=TEXT": every text the register holds escaped.
void AppendLines(std::string* out, const AuditEntry& e) {
  std::string words = FormatUtcStamp(e.time) + " " + EscapeText(e.action, EscapeAs::kMessage);
  if (e.machine) words += " machine " + std::to_string(*e.machine);
  if (e.serial) words += " licence " + EscapeText(*e.serial, EscapeAs::kMessage);
  if (e.entitlement) words += " entitlement " + std::to_string(*e.entitlement);
  AppendKeyLine(out, words + " ", "actor", e.actor);
  AppendKeyLine(out, "  ", "detail", e.detail);
}

int List(const AuditOptions& options, CommandContext& context) {
  return WithRegister(context, options.reg, [&](Register& reg) {
    std::string out;
    reg.Transaction(false, [&] {
      out.clear();
      AuditQuery query;
      if (options.hasSince) query.since = options.since;
      query.limit = kPage;
      for (;;) {
        const std::vector<AuditEntry> page = Audit(reg, query);
        for (const AuditEntry& e : page) {
          if (options.reg.json)
            out += Json(e) + "\n";
          else
            AppendLines(&out, e);
        }
        if (page.size() < kPage) break;
        query.before = page.back().id;
      }
    });
    return context.Finish(out);
  }, RegisterUse::kLookUp);
}

}  // namespace

void DeclareRegisterAudit(CommandDeclaration& command) {
  command.Summary("what the staff changed, newest first");
  auto options = std::make_shared<AuditOptions>();
  command.Describe(
      "Prints the audit: every change made at the desk's staff pages and API,\n"
      "and every token added or revoked here (its actor \"command line\"),\n"
      "newest first. Each entry: its time, action and what it touched (machine,\n"
      "licence, entitlement), its actor (the token's name) and a sentence. No\n"
      "token, activation code or product key is ever in it. --since DATE keeps\n"
      "the entries from that day on. --json prints one object a line.");
  DeclareRegisterOptions(command, &options->reg);
  command.DateOption("--since", &options->since, CommandDeclaration::kDayStart, "only entries from this day on",
                     &options->hasSince);
  command.ExitCodes({kExitRegister});
  command.Example("tallyvar register audit --since 2027-03-01");
  command.Runs([options](CommandContext& context) { return List(*options, context); });
}
