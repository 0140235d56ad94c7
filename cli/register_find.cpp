// tallyvar register find: the registered machines a request matches, best
// first, with the facts that are the same and the ones that changed, their
// customer and their licences. Nothing is recorded.
#include <memory>
#include <string>

#include "cli/keyoutput.h"
#include "cli/readsealed.h"
#include "cli/register_commands.h"
#include "cli/subcommand.h"

using namespace tallyvar::licence;

namespace {

struct FindOptions {
  RegisterOptions reg;
  SealingOptions sealing;
  int tolerate = 1;
  std::string file;
};

int Find(const FindOptions& options, CommandContext& context) {
  SealedReader reader(options.sealing);
  Keys keys;
  if (const int rc = ReadSealedFile(reader, context, options.file, &keys); rc != kExitOk) return rc;
  return WithRegister(context, options.reg, [&](Register& reg) {
    std::string out = options.reg.json ? "{\"matches\":[" : "";
    size_t found = 0;
    reg.Transaction(false, [&] {
      out.resize(options.reg.json ? 12 : 0);
      IdentityPolicy policy;
      policy.tolerate = options.tolerate;
      const std::vector<Candidate> matches = reg.Find(keys, policy);
      found = matches.size();
      for (size_t m = 0; m < matches.size(); ++m) {
        const Candidate& candidate = matches[m];
        const std::vector<LicenceRecord> licences = reg.LicencesOf(candidate.machine.id);
        if (options.reg.json) {
          std::string machine = MachineJson(candidate.machine);
          machine.pop_back();
          out += (m ? "," : "") + machine + ",\"differing\":" + std::to_string(candidate.differing) +
                 ",\"compared\":" + ComparisonJson(candidate.facts, false) + ",\"licences\":[";
          for (size_t l = 0; l < licences.size(); ++l) out += (l ? "," : "") + LicenceJson(licences[l]);
          out += "]}";
          continue;
        }
        AppendMachine(&out, "", candidate.machine);
        AppendComparison(&out, candidate.facts, false);
        for (const LicenceRecord& licence : licences) AppendLicence(&out, "  ", licence);
      }
    });
    if (options.reg.json) out += "]}\n";
    else if (found == 0) out = "no registered machine matches\n";
    return context.Finish(out, found ? kExitOk : kExitNo);
  }, RegisterUse::kLookUp);
}

}  // namespace

void DeclareRegisterFind(CommandDeclaration& command) {
  command.Summary("the registered machines a request matches");
  auto options = std::make_shared<FindOptions>();
  command.Describe(
      "Reads FILE as 'tallyvar read' does and prints the registered machines it\n"
      "matches under --tolerate, best first: a line 'machine ID ...', a line per\n"
      "identity fact (same, changed OLD -> NEW, missing, added or absent), and a\n"
      "line per licence the machine holds. The product key shows as its last five\n"
      "characters. Exit 0 when a machine matches, 1 when none does.");
  DeclareRegisterOptions(command, &options->reg);
  DeclareSealingOptions(command, &options->sealing);
  command.WholeNumber("--tolerate", &options->tolerate, 0, static_cast<int>(kIdentityFactCount) - 1, "N",
                      "up to N identity facts may differ (default 1)");
  command.Operand("FILE", &options->file, "the request's fingerprint file");
  command.ExitCodes({kExitNo, kExitCodecError, kExitCrcError, kExitWrongMarkers, kExitUnreadable, kExitXmlError,
                     kExitNoSuchFile, kExitRegister});
  command.Example("tallyvar register find request.txt   # exit 1 when no machine matches");
  command.Runs([options](CommandContext& context) { return Find(*options, context); });
}
