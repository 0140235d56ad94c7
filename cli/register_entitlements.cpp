// tallyvar register entitlements: what customers bought, with the seats used
// of the seats allowed, and only each code's last group.
#include <memory>
#include <string>

#include "cli/keyoutput.h"
#include "cli/register_commands.h"
#include "cli/subcommand.h"
#include "licence/utcstamp.h"
#include "register/entitlements.h"

using namespace tallyvar::licence;

namespace {

struct EntitlementsOptions {
  RegisterOptions reg;
  std::string customer;
};

std::string Json(const EntitlementRecord& e) {
  std::string features;
  for (const std::string& f : e.terms.features) features += (features.empty() ? "" : ",") + JsonString(f);
  return "{\"entitlement\":" + std::to_string(e.id) + ",\"customer\":" + JsonString(e.terms.customer) +
         ",\"product\":" + JsonString(e.terms.product) + ",\"seats_used\":" + std::to_string(e.seatsUsed) +
         ",\"seats\":" + std::to_string(e.terms.machines) + ",\"code_tail\":" + JsonString(e.codeTail) +
         ",\"days\":" + (e.terms.days ? std::to_string(*e.terms.days) : "null") + ",\"expires\":" +
         (e.terms.expires ? JsonString(FormatUtcStamp(*e.terms.expires)) : "null") + ",\"features\":[" + features +
         "],\"tolerate\":" + std::to_string(e.terms.tolerate) + ",\"max_transfers\":" +
         (e.terms.maxTransfers ? std::to_string(*e.terms.maxTransfers) : "null") + ",\"created\":" +
         JsonString(FormatUtcStamp(e.created)) + ",\"revoked\":" +
         (e.revoked ? JsonString(FormatUtcStamp(*e.revoked)) : "null") + "}";
}

void AppendLines(std::string* out, const EntitlementRecord& e) {
  std::string words = "entitlement " + std::to_string(e.id) + " code ...-" + e.codeTail + " seats " +
                      std::to_string(e.seatsUsed) + " of " + std::to_string(e.terms.machines);
  words += e.terms.days ? " days " + std::to_string(*e.terms.days) : " expires " + FormatUtcStamp(*e.terms.expires);
  if (e.revoked) words += " ended " + FormatUtcStamp(*e.revoked);
  AppendKeyLine(out, words + " ", "customer", e.terms.customer);
  AppendKeyLine(out, "  ", "product", e.terms.product);
}

int List(const EntitlementsOptions& options, CommandContext& context) {
  return WithRegister(context, options.reg, [&](Register& reg) {
    std::string out;
    reg.Transaction(false, [&] {
      out.clear();
      for (const EntitlementRecord& e : Entitlements(reg, options.customer)) {
        if (options.reg.json)
          out += Json(e) + "\n";
        else
          AppendLines(&out, e);
      }
    });
    return context.Finish(out);
  }, RegisterUse::kLookUp);
}

}  // namespace

void DeclareRegisterEntitlements(CommandDeclaration& command) {
  command.Summary("the entitlements, with their seats used");
  auto options = std::make_shared<EntitlementsOptions>();
  command.Describe(
      "Prints each entitlement (oldest first): its number, its code's last group,\n"
      "the seats its licences hold of the machines it allows, its days or expiry,\n"
      "when it ended, and its customer and product. --customer keeps one\n"
      "customer's. --json prints one object a line.");
  DeclareRegisterOptions(command, &options->reg);
  command.Option("--customer", &options->customer, "NAME", "only this customer's entitlements");
  command.ExitCodes({kExitRegister});
  command.Example("tallyvar register entitlements --customer \"Example Ltd\"");
  command.Runs([options](CommandContext& context) { return List(*options, context); });
}
