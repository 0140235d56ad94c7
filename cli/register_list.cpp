// tallyvar register list: the registered machines and their licences, of one
// customer or product when asked.
#include <memory>
#include <string>

#include "cli/register_commands.h"
#include "cli/subcommand.h"

using namespace tallyvar::licence;

namespace {

struct ListOptions {
  RegisterOptions reg;
  std::string customer, product;
};

int List(const ListOptions& options, CommandContext& context) {
  return WithRegister(context, options.reg, [&](Register& reg) {
    std::string out;
    reg.Transaction(false, [&] {
      out.clear();
      for (const MachineRecord& machine : reg.Machines(options.customer, options.product)) {
        std::vector<LicenceRecord> licences = reg.LicencesOf(machine.id);
        if (!options.product.empty()) {
          std::vector<LicenceRecord> kept;
          for (LicenceRecord& licence : licences)
            if (licence.product == options.product) kept.push_back(std::move(licence));
          licences.swap(kept);
        }
        if (options.reg.json) {
          std::string line = MachineJson(machine);
          line.pop_back();
          line += ",\"licences\":[";
          for (size_t l = 0; l < licences.size(); ++l) line += (l ? "," : "") + LicenceJson(licences[l]);
          out += line + "]}\n";
          continue;
        }
        AppendMachine(&out, "", machine);
        FactComparison facts[kIdentityFactCount];
        for (size_t f = 0; f < kIdentityFactCount; ++f) {
          facts[f].before = f == 1 ? machine.identity.productKeyTail : machine.identity.values[f];
          facts[f].state = facts[f].before ? FactState::kSame : FactState::kAbsent;
        }
        AppendComparison(&out, facts, false);
        for (const LicenceRecord& licence : licences) AppendLicence(&out, "  ", licence);
      }
    });
    return context.Finish(out);
  }, RegisterUse::kLookUp);
}

}  // namespace

void DeclareRegisterList(CommandDeclaration& command) {
  command.Summary("the registered machines and their licences");
  auto options = std::make_shared<ListOptions>();
  command.Describe(
      "Prints each machine (oldest first): its line, its identity facts as its\n"
      "latest request holds them (the product key as its last five characters)\n"
      "and a line per licence. --customer keeps one customer's machines;\n"
      "--product those that asked for the product or hold a licence for it, with\n"
      "those licences. --json prints one object a line.");
  DeclareRegisterOptions(command, &options->reg);
  command.Option("--customer", &options->customer, "NAME", "only this customer's machines");
  command.Option("--product", &options->product, "NAME", "only the machines of this product");
  command.ExitCodes({kExitRegister});
  command.Example("tallyvar register list --customer \"Example Ltd\" --json");
  command.Runs([options](CommandContext& context) { return List(*options, context); });
}
