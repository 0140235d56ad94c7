// tallyvar register issue: signs a licence as `licence issue` does and
// records it, with its seat, in the transaction that produces it: a licence
// leaves only once the register holds it.
//
// The request is recorded as `register add` records it (or found, when it
// was recorded before), so the licence names its machine. Seats: the
// customer's licence for the product allows --machines machines (1 until
// told); a machine that holds a seat is issued again for free, a new one
// takes a free seat, and beyond the limit only --transfer FROM (retiring
// machine FROM, its licences for the product revoked) makes room.
#include <unistd.h>

#include <memory>
#include <ostream>
#include <string>

#include "cli/keyoutput.h"
#include "cli/licence_commands.h"
#include "cli/newfile.h"
#include "cli/readsealed.h"
#include "cli/register_commands.h"
#include "cli/subcommand.h"
#include "register/issuerecorded.h"

using namespace tallyvar::licence;

namespace {

struct RegisterIssueOptions {
  IssueOptions licence;
  RegisterOptions reg;
  std::string customer;
  int machines = 0;
  bool hasMachines = false;
  int maxTransfers = 0;
  bool hasMaxTransfers = false;
  int transfer = 0;
  bool hasTransfer = false;
  int machine = 0;
  bool hasMachine = false;
  int matchTolerate = 1;
};

int Issue(const RegisterIssueOptions& options, CommandContext& context) {
  LicenceTerms terms;
  if (const std::string error = LicenceTermsFrom(options.licence, &terms); !error.empty())
    return context.Usage(error);
  Ed25519PrivateKey key;
  if (const int rc = ReadIssuingKey(options.licence, context, &key); rc != kExitOk) return rc;
  const std::string& output = options.licence.output;
  if (options.licence.hasOutput && !options.licence.force && access(output.c_str(), F_OK) == 0)
    return context.Fail(kExitExists, output, "exists; give --force to replace it");

  SealedReader reader{SealingOptions()};
  Keys fingerprint;
  if (const int rc = ReadSealedFile(reader, context, options.licence.fingerprint, &fingerprint); rc != kExitOk)
    return rc;

  return WithRegister(context, options.reg, [&](Register& reg) {
    LicenceRecord record;
    try {
      reg.Transaction(true, [&] {
        AddOptions add;
        add.customer = options.customer;
        add.product = options.licence.product;
        add.policy.tolerate = options.matchTolerate;
        if (options.hasMachine) add.machine = options.machine;
        record = IssueRecorded(reg, fingerprint, add, terms, key, [&](const AddResult& added) {
                   IssueRequest seat;
                   seat.customer = options.customer;
                   seat.product = options.licence.product;
                   if (options.hasMachines) seat.machines = options.machines;
                   if (options.hasMaxTransfers) seat.maxTransfers = options.maxTransfers;
                   if (options.hasTransfer) seat.transferFrom = options.transfer;
                   seat.now = terms.issued;
                   return reg.TakeSeat(*added.machine, seat).seat;
                 }).licence;
      });
    } catch (const LicenceTermsRefused& refused) {
      return context.Fail(kExitLicenceTerms, refused.what());
    }
    const std::string& text = record.terms;
    // Recorded: now it may leave.
    const std::string summary = "machine " + std::to_string(record.machine) + ", seat " + record.seat;
    if (!options.licence.hasOutput) {
      if (options.reg.json)
        return context.Finish("{\"serial\":" + JsonString(record.serial) + ",\"machine\":" +
                              std::to_string(record.machine) + ",\"seat\":" + JsonString(record.seat) +
                              ",\"licence\":" + JsonString(text) + "}\n");
      context.Io().err << "tallyvar " << context.Name() << ": " << summary << "\n";
      return context.Finish(text);
    }
    const NewFileResult written = options.licence.force ? OverwriteFile(output, text)
                                                        : WriteNewFile(output, text, FileAccess::kOrdinary);
    if (written != NewFileResult::kWritten)
      return context.Fail(kExitWriteError, output,
                          std::string(NewFileText(written)) + "; the register holds licence " + record.serial);
    if (options.reg.json)
      return context.Finish("{\"serial\":" + JsonString(record.serial) + ",\"machine\":" +
                            std::to_string(record.machine) + ",\"seat\":" + JsonString(record.seat) + "}\n");
    return context.Finish("licence " + record.serial + ", " + summary + "\n");
  });
}

}  // namespace

void DeclareRegisterIssue(CommandDeclaration& command) {
  command.Summary("sign a licence and record it with its seat");
  auto options = std::make_shared<RegisterIssueOptions>();
  command.Describe(
      "Signs a licence as 'licence issue' does (the same terms and key options)\n"
      "for the machine of FINGERPRINT, and records it in the register in the\n"
      "transaction that makes it: the request (as 'register add' records it),\n"
      "its machine, the serial, product, terms, key and time. Nothing is printed\n"
      "or written unless the register holds it.\n"
      "Seats: the customer's licence for the product allows --machines N\n"
      "machines (1 until a run says otherwise; the number is kept). A machine\n"
      "that holds a seat (drift within --register-tolerate counts as the same\n"
      "machine) is issued again without a new seat. A new machine takes a free\n"
      "seat; beyond the limit it is refused (43) unless --transfer FROM retires\n"
      "machine FROM (its licences for the product revoked). Transfers are\n"
      "counted; --max-transfers N allows N (kept like --machines).\n"
      "The licence goes to standard output (its machine and seat to standard\n"
      "error), or to -o FILE.");
  DeclareLicenceTerms(command, &options->licence);
  DeclareRegisterOptions(command, &options->reg);
  command.Option("--customer", &options->customer, "NAME", "the customer whose licence this is");
  command.WholeNumber("--machines", &options->machines, 1, 1000000, "N",
                      "the customer's licence for the product allows N machines",
                      &options->hasMachines);
  command.WholeNumber("--max-transfers", &options->maxTransfers, 0, 1000000, "N",
                      "allow N transfers of this customer's licence for the product",
                      &options->hasMaxTransfers);
  command.WholeNumber("--transfer", &options->transfer, 1, 2147483647, "FROM",
                      "move machine FROM's seat to this machine", &options->hasTransfer);
  command.WholeNumber("--machine", &options->machine, 1, 2147483647, "ID",
                      "the request is this machine's (when it matches several)", &options->hasMachine);
  command.WholeNumber("--register-tolerate", &options->matchTolerate, 0,
                      static_cast<int>(kIdentityFactCount) - 1, "N",
                      "up to N identity facts may differ for a known machine\n(default 1)");
  command.Option("-o,--output", &options->licence.output, "FILE", "write the licence to FILE, which must not exist",
                 &options->licence.hasOutput);
  command.Flag("--force", &options->licence.force, "with -o: replace FILE when it exists");
  command.Operand("FINGERPRINT", &options->licence.fingerprint, "the customer's fingerprint file");
  command.Check([options] {
    if (std::string error = CheckLicenceTerms(options->licence); !error.empty()) return error;
    if (options->customer.empty()) return std::string("--customer NAME is needed");
    if (options->licence.force && !options->licence.hasOutput) return std::string("--force goes with -o FILE");
    return std::string();
  });
  command.ExitCodes({kExitCodecError, kExitCrcError, kExitWrongMarkers, kExitUnreadable, kExitXmlError,
                     kExitNoSuchFile, kExitKey, kExitExists, kExitLicenceTerms, kExitRegister, kExitRegisterRecord,
                     kExitAmbiguous, kExitSeatLimit, kExitTransferRefused});
  command.Example("tallyvar register issue --key vendor.key --customer \"Example Ltd\" --product Reports --days 365 -o licence.txt request.txt");
  command.Example("tallyvar register issue --key vendor.key --customer \"Example Ltd\" --product Reports --days 365 --transfer 1 -o licence.txt new.txt");
  command.Runs([options](CommandContext& context) { return Issue(*options, context); });
}
