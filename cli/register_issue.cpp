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
#include <memory>
#include <ostream>
#include <string>
#include <vector>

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
  // The output's place is tried before anything is recorded: a licence
  // recorded with its seat taken but nowhere written is what -o must avoid.
  const std::string& output = options.licence.output;
  if (options.licence.hasOutput) {
    const NewFileResult place = CheckNewFile(output, options.licence.force);
    if (place == NewFileResult::kExists) return context.Fail(kExitExists, output, "exists; give --force to replace it");
    if (place != NewFileResult::kWritten)
      return context.Fail(kExitWriteError, output,
                          std::string(place == NewFileResult::kFailed ? "cannot be written there (no such folder, or no access)"
                                                                      : NewFileText(place)) +
                              "; nothing was recorded");
  }

  SealedReader reader{SealingOptions()};
  Keys fingerprint;
  if (const int rc = ReadSealedFile(reader, context, options.licence.fingerprint, &fingerprint); rc != kExitOk)
    return rc;

  return WithRegister(context, options.reg, [&](Register& reg) {
    std::string notes, notesJson;
    std::vector<std::string> superseded;
    LicenceRecord record;
    try {
      reg.Transaction(true, [&] {
        AddOptions add;
        add.customer = options.customer;
        add.product = options.licence.product;
        add.policy.tolerate = options.matchTolerate;
        if (options.hasMachine) add.machine = options.machine;
        const IssuedRecord issued =
            IssueRecorded(reg, fingerprint, add, terms, key, [&](const AddResult& added) {
              IssueRequest seat;
              seat.customer = options.customer;
              seat.product = options.licence.product;
              if (options.hasMachines) seat.machines = options.machines;
              if (options.hasMaxTransfers) seat.maxTransfers = options.maxTransfers;
              if (options.hasTransfer) seat.transferFrom = options.transfer;
              seat.request = added.request;
              seat.now = terms.issued;
              return reg.TakeSeat(*added.machine, seat);
            });
        record = issued.licence;
        superseded = issued.superseded;
        notes.clear();
        AppendAddNotes(&notes, issued.added);
        notesJson = AddNotesJson(issued.added);
      });
    } catch (const LicenceTermsRefused& refused) {
      return context.Fail(kExitLicenceTerms, refused.what());
    }
    const std::string& text = record.terms;
    // Recorded: now it may leave. The verdict names the licences this one
    // superseded, and the notes on its request follow it.
    std::string summary = "machine " + std::to_string(record.machine) + ", seat " + record.seat;
    std::string supersededJson;
    for (const std::string& serial : superseded) {
      summary += ", supersedes licence " + serial;
      supersededJson += (supersededJson.empty() ? "" : ",") + JsonString(serial);
    }
    const std::string json = "{\"serial\":" + JsonString(record.serial) + ",\"machine\":" +
                             std::to_string(record.machine) + ",\"seat\":" + JsonString(record.seat) +
                             ",\"superseded\":[" + supersededJson + "]" + notesJson;
    if (!options.licence.hasOutput) {
      if (options.reg.json) return context.Finish(json + ",\"licence\":" + JsonString(text) + "}\n");
      context.Io().err << "tallyvar " << context.Name() << ": " << summary << "\n" << notes;
      return context.Finish(text);
    }
    const NewFileResult written = options.licence.force ? OverwriteFile(output, text)
                                                        : WriteNewFile(output, text, FileAccess::kOrdinary);
    // Recorded, but not written after all (the place was tried before): the
    // truth is that the licence is issued and holds its seat.
    if (written != NewFileResult::kWritten)
      return context.Fail(kExitWriteError, output,
                          std::string(written == NewFileResult::kExists ? "appeared meanwhile and was not replaced"
                                                                        : "could not be written") +
                              "; the register holds licence " + record.serial + " (machine " +
                              std::to_string(record.machine) + ", seat " + record.seat +
                              "), so issuing again for the same request is a re-issue; or revoke it with "
                              "'tallyvar register revoke " + record.serial + "'");
    if (options.reg.json) return context.Finish(json + "}\n");
    return context.Finish("licence " + record.serial + ", " + summary + "\n" + notes);
  }, RegisterUse::kCreate);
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
      "machine) is issued again without a new seat; when its facts changed, the\n"
      "new licence supersedes the earlier ones (they are marked revoked, and\n"
      "the verdict names them). A new machine takes a free seat; beyond the\n"
      "limit it is refused (43). --transfer FROM retires machine FROM (its\n"
      "licences for the product revoked) and gives its seat to this machine,\n"
      "whether or not a seat is free; it is refused (44) when FROM holds no\n"
      "seat or this machine holds one. Transfers are counted; --max-transfers N\n"
      "allows N (kept like --machines). A retired machine takes no licence, and\n"
      "a machine is only ever its own customer's: docs/register.md.\n"
      "The licence goes to standard output (its machine and seat to standard\n"
      "error), or to -o FILE, whose place is tried before anything is recorded\n"
      "(exit 11, nothing recorded, when it cannot be written there).");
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
                     kExitNoSuchFile, kExitWriteError, kExitKey, kExitExists, kExitLicenceTerms, kExitRegister,
                     kExitRegisterRecord,
                     kExitAmbiguous, kExitSeatLimit, kExitTransferRefused});
  command.Example("tallyvar register issue --key vendor.key --customer \"Example Ltd\" --product Reports --days 365 -o licence.txt request.txt");
  command.Example("tallyvar register issue --key vendor.key --customer \"Example Ltd\" --product Reports --days 365 --transfer 1 -o licence.txt new.txt");
  command.Runs([options](CommandContext& context) { return Issue(*options, context); });
}
