// tallyvar register entitle: records what a customer bought, an entitlement,
// and prints its activation code once; --revoke CODE-TAIL ends one.
#include <algorithm>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/keyoutput.h"
#include "cli/licence_commands.h"
#include "cli/lineescape.h"
#include "cli/register_commands.h"
#include "cli/subcommand.h"
#include "licence/licencetext.h"
#include "licence/utcstamp.h"
#include "register/activationcode.h"
#include "register/entitlements.h"
#include "register/entitlementterms.h"

using namespace tallyvar::licence;

namespace {

// Longest --days: the last second stays within year 9999.
const int kMaxDays = 365 * 100;

struct EntitleOptions {
  RegisterOptions reg;
  std::string customer, product;
  int machines = 1;
  bool hasMachines = false;
  int days = 0;
  bool hasDays = false;
  int64_t expires = 0;
  bool hasExpires = false;
  std::vector<std::string> features;
  int tolerate = 1;
  int maxTransfers = 0;
  bool hasMaxTransfers = false;
  std::string revoke;
  bool hasRevoke = false;
  int64_t now = 0;
  bool hasNow = false;
};

// The features as names: "" or the usage message.
std::string Features(const std::vector<std::string>& texts, std::vector<std::string>* features) {
  for (const std::string& text : texts)
    for (size_t start = 0;;) {
      const size_t comma = text.find(',', start);
      const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (!IsFeatureName(item))
        return "--features takes NAME[,NAME...], each 1 to 64 of a-z 0-9 . _ -, not " + Quoted(text);
      features->push_back(item);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  std::sort(features->begin(), features->end());
  features->erase(std::unique(features->begin(), features->end()), features->end());
  return std::string();
}

// "" when a licence could carry the terms, or the usage message: the
// customer becomes the licence's holder, so it must be a licence's TEXT.
std::string CheckTerms(const EntitlementTerms& terms, int64_t now) {
  const char* fault = EntitlementTermsFault(terms, now);
  if (!fault) return std::string();
  if (std::string(fault) == "holder")
    return "--customer must be 1 to 256 characters of printable ASCII without a space at either end "
           "(it becomes the licences' holder)";
  if (std::string(fault) == "expires") return "--expires is in the past";
  return std::string("--") + fault + " cannot be a licence's (see the licence format)";
}

int Revoke(const EntitleOptions& options, CommandContext& context, Register& reg, int64_t now) {
  EntitlementRecord ended;
  reg.Transaction(true, [&] { ended = RevokeEntitlement(reg, options.revoke, now); });
  if (options.reg.json)
    return context.Finish("{\"entitlement\":" + std::to_string(ended.id) + ",\"revoked\":" +
                          JsonString(FormatUtcStamp(*ended.revoked)) + "}\n");
  std::string out;
  AppendKeyLine(&out, "entitlement " + std::to_string(ended.id) + " ended " + FormatUtcStamp(*ended.revoked) + " ",
                "customer", ended.terms.customer);
  return context.Finish(out);
}

int Entitle(const EntitleOptions& options, CommandContext& context) {
  const int64_t now = TimeNow(options.hasNow, options.now);
  if (options.hasRevoke)
    return WithRegister(context, options.reg, [&](Register& reg) { return Revoke(options, context, reg, now); },
                        RegisterUse::kChange);
  EntitlementTerms terms;
  terms.customer = options.customer;
  terms.product = options.product;
  terms.machines = options.machines;
  if (options.hasDays) terms.days = options.days;
  if (options.hasExpires) terms.expires = options.expires;
  if (std::string error = Features(options.features, &terms.features); !error.empty()) return context.Usage(error);
  terms.tolerate = options.tolerate;
  if (options.hasMaxTransfers) terms.maxTransfers = options.maxTransfers;
  if (std::string error = CheckTerms(terms, now); !error.empty()) return context.Usage(error);
  return WithRegister(context, options.reg, [&](Register& reg) {
    std::string code;
    int64_t id = 0;
    reg.Transaction(true, [&] { code = CreateEntitlement(reg, terms, now, &id); });
    // Recorded: the code may be shown, this once.
    const std::string grouped = GroupedActivationCode(code);
    if (options.reg.json)
      return context.Finish("{\"code\":" + JsonString(grouped) + ",\"entitlement\":" + std::to_string(id) + "}\n");
    std::string note;
    AppendKeyLine(&note, "entitlement " + std::to_string(id) + " ", "customer", terms.customer);
    note.pop_back();
    context.Io().err << "tallyvar " << context.Name() << ": " << note
                     << "; its activation code follows, and is shown only this once\n";
    return context.Finish(grouped + "\n");
  }, RegisterUse::kCreate);
}

}  // namespace

void DeclareRegisterEntitle(CommandDeclaration& command) {
  command.Summary("record what a customer bought and print its activation code");
  auto options = std::make_shared<EntitleOptions>();
  command.Describe(
      "Records an entitlement: the customer may activate up to --machines N\n"
      "machines for the product, each licence valid for --days D from its\n"
      "activation or up to --expires DATE (when the entitlement ends too), with\n"
      "--features and the tolerance --tolerate N (default 1). Prints its\n"
      "activation code on a line of its own: 24 characters in groups of four,\n"
      "with a check character. The code is shown this once; the register keeps\n"
      "only its digest and its last group. The customer gives it with a\n"
      "fingerprint to the licence desk ('register serve').\n"
      "--revoke CODE-TAIL ends the entitlement whose code ends in that group (or\n"
      "is that whole code); its licences stay valid until revoked themselves.");
  DeclareRegisterOptions(command, &options->reg);
  command.Option("--customer", &options->customer, "NAME", "the customer (also the licences' holder)");
  command.Option("--product", &options->product, "NAME", "the product bought");
  command.WholeNumber("--machines", &options->machines, 1, 1000000, "N", "the machines it allows",
                      &options->hasMachines);
  command.WholeNumber("--days", &options->days, 1, kMaxDays, "D", "each licence lasts D days from its activation",
                      &options->hasDays);
  command.DateOption("--expires", &options->expires, CommandDeclaration::kDayEnd,
                     "every licence and the entitlement end then", &options->hasExpires);
  command.RepeatableOption("--features", &options->features, "LIST", "the features granted, NAME[,NAME...]");
  command.WholeNumber("--tolerate", &options->tolerate, 0, static_cast<int>(kIdentityFactCount) - 1, "N",
                      "the licences' tolerance, as for licence issue (default 1)");
  command.WholeNumber("--max-transfers", &options->maxTransfers, 0, 1000000, "K",
                      "the seat moves the vendor allows (kept with it)", &options->hasMaxTransfers);
  command.Option("--revoke", &options->revoke, "CODE-TAIL", "end the entitlement of this code", &options->hasRevoke);
  command.DateOption("--now", &options->now, CommandDeclaration::kDayStart, "take this time as now",
                     &options->hasNow);
  command.Check([options] {
    if (options->hasRevoke) {
      if (!options->customer.empty() || !options->product.empty() || options->hasMachines || options->hasDays ||
          options->hasExpires || !options->features.empty() || options->hasMaxTransfers)
        return std::string("--revoke takes no terms");
      return std::string();
    }
    if (options->customer.empty()) return std::string("--customer NAME is needed");
    if (options->product.empty()) return std::string("--product NAME is needed");
    if (!options->hasMachines) return std::string("--machines N is needed");
    if (options->hasDays == options->hasExpires) return std::string("give exactly one of --days and --expires");
    return std::string();
  });
  command.ExitCodes({kExitRegister, kExitRegisterRecord, kExitAmbiguous});
  command.Example("tallyvar register entitle --customer \"Example Ltd\" --product Reports --machines 2 --days 365");
  command.Example("tallyvar register entitle --revoke 7KQ4");
  command.Runs([options](CommandContext& context) { return Entitle(*options, context); });
}
