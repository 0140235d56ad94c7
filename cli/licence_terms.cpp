// Printing what the licence commands found: a licence's terms as lines or
// JSON, the words of its tolerance, and the JSON of a failure.
#include "cli/exitcodes.h"
#include "cli/keyoutput.h"
#include "cli/licence_commands.h"
#include "cli/subcommand.h"

using namespace tallyvar::licence;

std::string TermLines(const LicenceTerms& terms) {
  std::string out;
  for (const auto& field : LicenceFields(terms)) AppendKeyLine(&out, "term     ", field.first, field.second);
  return out;
}

std::string TermsJson(const LicenceTerms& terms) { return JsonObject(LicenceFields(terms)); }

int FailedAs(CommandContext& context, bool json, int code) { return json ? context.FailAsJson(code) : code; }

std::string LicenceTolerance(const IdentityPolicy& policy) {
  return "the licence's tolerate=" + std::to_string(policy.tolerate);
}
