// tallyvar register add: records received requests, each read through the
// one reading path (exactly what `read` accepts), and says for each whether
// it is a new machine, a known one (with the facts that changed), the same
// request again, or ambiguous.
//
// Many texts (--each, or several FILEs) are recorded in batches, one
// transaction each: a killed run leaves every batch it committed whole, and
// a batch's results are printed only once it is committed. A text that the
// register refuses is refused alone: its batch is recorded again a text at
// a time, and only that text is reported as an error.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/keyoutput.h"
#include "cli/licence_commands.h"
#include "cli/lineescape.h"
#include "cli/readsealed.h"
#include "cli/register_commands.h"
#include "cli/sealedinput.h"
#include "cli/subcommand.h"
#include "licence/utcstamp.h"

using namespace tallyvar::licence;

namespace {

// Texts recorded in one transaction.
const size_t kBatchTexts = 2000;

struct AddCommandOptions {
  RegisterOptions reg;
  SealingOptions sealing;
  std::string customer, product, note;
  int tolerate = 1;
  int machine = 0;
  bool hasMachine = false;
  bool each = false;
  std::vector<std::string> files;
};

// One text of the input: its label, and its keys or its reading code (or,
// once the register refused it, kRefused and the reason).
struct Text {
  std::string label, jsonLabel;
  int code = 0;
  Keys keys;
  std::string refusal;
};
const int kRefused = -1;

struct Totals {
  size_t texts = 0, failed = 0, refused = 0, outcomes[4] = {};
};

std::string IdList(const std::vector<Candidate>& machines, const char* comma) {
  std::string ids;
  for (const Candidate& candidate : machines) ids += (ids.empty() ? "" : comma) + std::to_string(candidate.machine.id);
  return ids;
}

void AppendAdded(std::string* out, bool json, const Text& text, const AddResult& result) {
  const std::string machine = result.machine ? std::to_string(*result.machine) : "";
  if (json) {
    *out += "{" + text.jsonLabel + ",\"outcome\":" + JsonString(AddOutcomeWords(result.outcome)) +
            ",\"request\":" + std::to_string(result.request) + ",\"machine\":" + (machine.empty() ? "null" : machine);
    if (result.outcome == AddOutcome::kKnown) *out += ",\"changed\":" + ComparisonJson(result.matches[0].facts, true);
    if (result.outcome == AddOutcome::kAmbiguous) *out += ",\"matches\":[" + IdList(result.matches, ",") + "]";
    *out += AddNotesJson(result) + "}\n";
    return;
  }
  *out += "text " + text.label + ": ";
  switch (result.outcome) {
    case AddOutcome::kNew:
      *out += "new machine " + machine + ", request " + std::to_string(result.request) + "\n";
      break;
    case AddOutcome::kKnown:
      *out += "known machine " + machine + ", request " + std::to_string(result.request) + "\n";
      AppendComparison(out, result.matches[0].facts, true);
      break;
    case AddOutcome::kRepeat:
      *out += "same request as request " + std::to_string(result.request) +
              (machine.empty() ? std::string(", attached to no machine") : ", machine " + machine) + "\n";
      break;
    case AddOutcome::kAmbiguous:
      *out += "ambiguous, request " + std::to_string(result.request) + " matches machines " +
              IdList(result.matches, ", ") + "; attached to none (give --machine ID)\n";
      break;
  }
  AppendAddNotes(out, result);
}

void AppendUnread(std::string* out, bool json, const Text& text) {
  if (text.code == kRefused) {
    if (json)
      *out += "{" + text.jsonLabel + ",\"code\":" + std::to_string(kExitRegister) +
              ",\"error\":" + JsonString("the register refused it: " + text.refusal) + "}\n";
    else
      *out += "text " + text.label + ": error " + std::to_string(kExitRegister) + " the register refused it: " +
              EscapeText(text.refusal, EscapeAs::kMessage) + "\n";
    return;
  }
  if (json)
    *out += "{" + text.jsonLabel + ",\"code\":" + std::to_string(text.code) + ",\"error\":" +
            JsonString(LicenceCodeText(text.code)) + "}\n";
  else
    *out += "text " + text.label + ": error " + std::to_string(text.code) + " " + LicenceCodeText(text.code) + "\n";
}

// The progress of a bulk add, on standard error when it is a terminal: a bar
// when standard input is a file of known size, else a count.
class Progress {
 public:
  explicit Progress(CommandContext& context)
      : shown_(&context.Io().err == &std::cerr && isatty(STDERR_FILENO)) {
    struct stat info;
    if (shown_ && fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode)) size_ = info.st_size;
  }
  void Show(size_t texts) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    std::string line = "\r";
    const off_t at = size_ > 0 ? lseek(STDIN_FILENO, 0, SEEK_CUR) : -1;
    if (at >= 0 && size_ > 0) {
      const int filled = static_cast<int>(30 * std::min<off_t>(at, size_) / size_);
      line += "[" + std::string(static_cast<size_t>(filled), '#') + std::string(static_cast<size_t>(30 - filled), ' ') + "] ";
    }
    line += std::to_string(texts) + " texts";
    std::cerr << line << std::flush;
  }
  void Done() {
    if (shown_) std::cerr << "\r\033[K" << std::flush;
  }

 private:
  bool shown_;
  off_t size_ = 0;
  std::chrono::steady_clock::time_point last_;
};

// Records a batch in one transaction; its results appended to *out once
// committed.
void RecordBatch(Register& reg, const AddCommandOptions& options, const std::vector<Text>& batch, std::string* out,
                 Totals* totals) {
  AddOptions add;
  add.customer = options.customer;
  add.product = options.product;
  add.note = options.note;
  add.policy.tolerate = options.tolerate;
  if (options.hasMachine) add.machine = options.machine;
  std::vector<AddResult> results;
  std::vector<Text> texts;  // the batch, with the texts the register refused marked
  try {
    reg.Transaction(true, [&] {
      results.clear();
      const int64_t now = TimeNow(false, 0);
      for (const Text& text : batch)
        if (text.code == 0) results.push_back(reg.Add(text.keys, add, now));
    });
    texts = batch;
  } catch (const DatabaseError& error) {
    // A fault of one text's values (not of the connection, nor a writer
    // that won: Transaction ran those again) fails the whole batch. Each
    // text alone then: the one the register cannot take is refused, and the
    // others are recorded.
    if (error.Fault() != DatabaseFault::kOther && error.Fault() != DatabaseFault::kConstraint) throw;
    if (batch.size() < 2 && !options.each) throw;
    results.clear();
    for (const Text& text : batch) {
      texts.push_back(text);
      if (text.code != 0) continue;
      try {
        reg.Transaction(true, [&] { results.push_back(reg.Add(text.keys, add, TimeNow(false, 0))); });
      } catch (const DatabaseError& alone) {
        if (alone.Fault() != DatabaseFault::kOther && alone.Fault() != DatabaseFault::kConstraint) throw;
        texts.back().code = kRefused;
        texts.back().refusal = alone.what();
      }
    }
  }
  size_t r = 0;
  for (const Text& text : texts) {
    ++totals->texts;
    if (text.code != 0) {
      ++(text.code == kRefused ? totals->refused : totals->failed);
      AppendUnread(out, options.reg.json, text);
      continue;
    }
    ++totals->outcomes[static_cast<int>(results[r].outcome)];
    AppendAdded(out, options.reg.json, text, results[r++]);
  }
}

int Add(const AddCommandOptions& options, CommandContext& context) {
  SealedReader reader(options.sealing);
  // One FILE: read as `read FILE` reads it, its failure its own code.
  if (!options.each && options.files.size() == 1) {
    Text text;
    text.label = EscapeText(options.files[0], EscapeAs::kName);
    text.jsonLabel = "\"file\":" + JsonString(options.files[0]);
    if (const int rc = ReadSealedFile(reader, context, options.files[0], &text.keys); rc != kExitOk) return rc;
    return WithRegister(context, options.reg, [&](Register& reg) {
      std::string out;
      Totals totals;
      RecordBatch(reg, options, {text}, &out, &totals);
      return context.Finish(out);
    }, RegisterUse::kCreate);
  }

  return WithRegister(context, options.reg, [&](Register& reg) {
    Totals totals;
    Progress progress(context);
    std::vector<Text> batch;
    std::string out;
    auto flush = [&]() {
      RecordBatch(reg, options, batch, &out, &totals);
      batch.clear();
      progress.Show(totals.texts);
      const bool put = context.Put(out);
      out.clear();
      return put;
    };
    if (options.each) {
      LineReader lines(context.Io().in, kMaxInputBytes);
      std::string line;
      bool tooLong = false;
      size_t number = 0;
      while (lines.Next(&line, &tooLong)) {
        ++number;
        if (!tooLong && IsSkippedLine(line)) continue;
        Text text;
        text.label = std::to_string(number);
        text.jsonLabel = "\"line\":" + text.label;
        text.code = tooLong ? kLicenceCodecError : reader.Read(line, &text.keys);
        batch.push_back(std::move(text));
        if (batch.size() >= kBatchTexts && !flush()) return static_cast<int>(kExitWriteError);
      }
      if (lines.Failed()) {
        if (!batch.empty() && !flush()) return static_cast<int>(kExitWriteError);
        return context.Fail(kExitUnreadable, "standard input could not be read");
      }
    } else {
      for (const std::string& file : options.files) {
        Text text;
        text.label = EscapeText(file, EscapeAs::kName);
        text.jsonLabel = "\"file\":" + JsonString(file);
        std::string input;
        text.code = ContainerCodeOf(ReadInputFile(file.c_str(), &input));
        if (text.code == 0) text.code = reader.Read(input, &text.keys);
        batch.push_back(std::move(text));
        if (batch.size() >= kBatchTexts && !flush()) return static_cast<int>(kExitWriteError);
      }
    }
    if (!batch.empty() && !flush()) return static_cast<int>(kExitWriteError);
    progress.Done();
    context.Io().err << "tallyvar " << context.Name() << ": " << totals.texts << " texts: "
                     << totals.outcomes[0] << " new machines, " << totals.outcomes[1] << " known, "
                     << totals.outcomes[2] << " sent before, " << totals.outcomes[3] << " ambiguous, "
                     << totals.failed << " unreadable"
                     << (totals.refused ? ", " + std::to_string(totals.refused) + " refused by the register" : "")
                     << "\n";
    if (totals.failed == 0 && totals.refused == 0) return static_cast<int>(kExitOk);
    return static_cast<int>(kExitBatchFailed);
  }, RegisterUse::kCreate);
}

}  // namespace

void DeclareRegisterAdd(CommandDeclaration& command) {
  command.Summary("record received requests: new machine, known machine, repeat");
  auto options = std::make_shared<AddCommandOptions>();
  command.Describe(
      "Records each request (a fingerprint, read as 'tallyvar read' reads it):\n"
      "its facts, host.fpguid, host.fpdate and the time it was received. The\n"
      "product key is kept only as a keyed digest and its last five characters.\n"
      "For each it prints one line 'text LABEL: ' and one of\n"
      "  new machine ID, request ID\n"
      "  known machine ID, request ID   and a line per identity fact that changed\n"
      "  same request as request ID     (every fact recorded before, same customer)\n"
      "  ambiguous, request ID matches machines ID, ID; attached to none\n"
      "  error CODE TEXT                (it could not be read, or the register\n"
      "                                 refused it)\n"
      "and, after it, a line '  note      ...' when the request matches another\n"
      "customer's machine (never joined), when its product key is shared by many\n"
      "machines (no evidence) or when its host.fpguid came before with other facts.\n"
      "A request is a known machine's when `match` (under --tolerate) finds it the\n"
      "same as exactly one machine in use of its customer (or of none yet); the\n"
      "machine's facts become the request's. --machine ID attaches the requests to\n"
      "that machine. The rules in full: docs/register.md.\n"
      "--each reads one sealed text per line of standard input, as 'read --each'\n"
      "does; several texts are recorded in batches (a transaction each), with\n"
      "progress on standard error when it is a terminal and one summary line at\n"
      "the end.");
  DeclareRegisterOptions(command, &options->reg);
  DeclareSealingOptions(command, &options->sealing);
  command.Option("--customer", &options->customer, "NAME", "the customer who sent them");
  command.Option("--product", &options->product, "NAME", "the product they ask for");
  command.Option("--note", &options->note, "TEXT", "a note kept with each request");
  command.WholeNumber("--tolerate", &options->tolerate, 0, static_cast<int>(kIdentityFactCount) - 1, "N",
                      "up to N identity facts may differ for a known machine\n(default 1)");
  command.WholeNumber("--machine", &options->machine, 1, 2147483647, "ID", "attach the requests to this machine",
                      &options->hasMachine);
  command.Flag("--each", &options->each, "read one sealed text per line of standard input");
  command.Operands("FILE", &options->files, "fingerprint files");
  command.Check([options] {
    if (options->each == !options->files.empty()) return std::string("give FILE... or --each");
    return std::string();
  });
  command.ExitCodes({kExitCodecError, kExitCrcError, kExitWrongMarkers, kExitUnreadable, kExitXmlError,
                     kExitNoSuchFile, kExitBatchFailed, kExitRegister, kExitRegisterRecord});
  command.Example("tallyvar register add --customer \"Example Ltd\" --product Reports request.txt");
  command.Example("tallyvar register add --each < requests.txt   # one sealed text a line");
  command.Runs([options](CommandContext& context) { return Add(*options, context); });
}
