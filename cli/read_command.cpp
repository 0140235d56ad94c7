// tallyvar read: one sealed text from standard input or a file, printed as
// name=value lines in document order (cli/keyoutput.h), as the document with
// --xml, or as one JSON object with --json. --each reads one text per line,
// any number of them, and several files are one text each; both print one
// labelled result per text.
#include <memory>
#include <string>
#include <vector>

#include "cli/keyoutput.h"
#include "cli/lineescape.h"
#include "cli/readsealed.h"
#include "cli/sealedinput.h"
#include "cli/subcommand.h"
#include "collector/fingerprintframe.h"

using tallyvar::container::Keys;

namespace {

struct ReadOptions {
  SealingOptions sealing;
  bool xml = false;
  bool json = false;
  bool each = false;
  std::vector<std::string> files;
};

// Output is written in blocks of about this size in batch reading.
const size_t kOutputBlock = 64 * 1024;

// One text's result as --each and several files print it: in JSON one line
// with jsonLabel ("\"line\":N") first, else "text LABEL" and the keys, or
// "text LABEL: error CODE TEXT".
void AppendResult(std::string* output, bool json, const std::string& jsonLabel, const std::string& label, int rc,
                  const Keys& keys) {
  if (json) {
    *output += "{" + jsonLabel;
    if (rc == kLicenceSuccess)
      *output += ",\"keys\":" + JsonObject(keys);
    else
      *output += ",\"code\":" + std::to_string(rc) + ",\"error\":" + JsonString(LicenceCodeText(rc));
    *output += "}\n";
  } else if (rc == kLicenceSuccess) {
    *output += "text " + label + "\n";
    AppendKeyLines(output, keys);
  } else {
    *output += "text " + label + ": error " + std::to_string(rc) + " " + LicenceCodeText(rc) + "\n";
  }
}

// The end of a batch: 0, or 10 and how many of its texts failed.
int BatchResult(CommandContext& context, size_t failed, size_t texts) {
  if (failed == 0) return kExitOk;
  return context.Fail(kExitBatchFailed,
                      std::to_string(failed) + " of " + std::to_string(texts) + " texts could not be read");
}

// read --each: one result per text line, as the help describes.
int ReadEach(const ReadOptions& options, CommandContext& context) {
  SealedReader reader(options.sealing);
  LineReader lines(context.Io().in, kMaxInputBytes);
  std::string line, output;
  Keys keys;
  bool tooLong = false;
  size_t number = 0, texts = 0, failed = 0;
  while (lines.Next(&line, &tooLong)) {
    ++number;
    if (!tooLong && IsSkippedLine(line)) continue;
    ++texts;
    const int rc = tooLong ? kLicenceCodecError : reader.Read(line, &keys);
    if (rc != kLicenceSuccess) ++failed;
    const std::string n = std::to_string(number);
    AppendResult(&output, options.json, "\"line\":" + n, n, rc, keys);
    if (output.size() >= kOutputBlock) {
      if (!context.Put(output)) return kExitWriteError;
      output.clear();
    }
  }
  if (!context.Put(output)) return kExitWriteError;
  if (lines.Failed()) return context.Fail(kExitUnreadable, "standard input could not be read");
  return BatchResult(context, failed, texts);
}

// read FILE FILE...: each file one text, labelled by its name as --each
// labels a line ("text NAME", the name escaped as a key's, so the label holds
// no '='), going on after one that does not read.
int ReadFiles(const ReadOptions& options, CommandContext& context) {
  SealedReader reader(options.sealing);
  std::string output;
  Keys keys;
  size_t failed = 0;
  for (const std::string& file : options.files) {
    std::string input;
    int rc = ContainerCodeOf(ReadInputFile(file.c_str(), &input));
    if (rc == kLicenceSuccess) rc = reader.Read(input, &keys);
    if (rc != kLicenceSuccess) ++failed;
    AppendResult(&output, options.json, "\"file\":" + JsonString(file), EscapeText(file, EscapeAs::kName), rc,
                 keys);
  }
  if (!context.Put(output)) return kExitWriteError;
  return BatchResult(context, failed, options.files.size());
}

int Read(const ReadOptions& options, CommandContext& context) {
  if (options.each) return ReadEach(options, context);
  if (options.files.size() > 1) return ReadFiles(options, context);
  SealedReader reader(options.sealing);
  Keys keys;
  if (options.files.empty()) {
    // Nothing else would tell a person at a terminal that the command waits
    // for them.
    if (context.Io().inIsTerminal)
      context.Io().err << "tallyvar read: paste a sealed text and end it with Ctrl-D (Ctrl-Z, Enter on "
                          "Windows), or name a file: tallyvar read FILE\n";
    if (const int rc = ReadSealedInput(reader, context, &keys); rc != kExitOk) return rc;
  } else if (const int rc = ReadSealedFile(reader, context, options.files[0], &keys); rc != kExitOk) {
    return rc;
  }
  std::string output;
  if (options.xml)
    output = AsciiDocument(reader.Printed());
  else if (options.json)
    output = JsonObject(keys) + "\n";
  else
    AppendKeyLines(&output, keys);
  return context.Finish(output);
}

}  // namespace

void DeclareRead(CommandDeclaration& command) {
  auto options = std::make_shared<ReadOptions>();
  command.Summary("print the keys of a sealed text, from standard input or files");
  command.Describe(
      "Reads one sealed text from FILE, or from standard input without one (or the\n"
      "three lines \"" TALLYVAR_FINGERPRINT_OPENING
      "\", text,\n\"" TALLYVAR_FINGERPRINT_CLOSING
      "\" as copied from the fingerprint window; UTF-8 with a byte-order mark and\n"
      "UTF-16 as Notepad saves \"Unicode\" are read too) and prints its keys as\n"
      "name=value lines.\n\n" +
      std::string(kEscapeHelp) + kJsonHelp + kXmlHelp +
      "\n"
      "With --each, blank lines and the lines \"" TALLYVAR_FINGERPRINT_OPENING "\" and \"" TALLYVAR_FINGERPRINT_CLOSING
      "\" are skipped,\n"
      "and every other line is one text, N its line number. A text that reads\n"
      "prints \"text N\" and then its keys; one that does not prints\n"
      "\"text N: error CODE TEXT\" (these lines never hold '='). With --json each\n"
      "text prints one line, {\"line\":N,\"keys\":{...}} or\n"
      "{\"line\":N,\"code\":CODE,\"error\":\"TEXT\"}. Reading goes on after a bad text.\n"
      "\n"
      "Several FILEs are one text each, labelled as --each labels a line, with the\n"
      "file's name (escaped as a name is) for N; with --json {\"file\":\"NAME\",...}.\n");
  DeclareSealingOptions(command, &options->sealing);
  command.Flag("--xml", &options->xml, "print the document instead");
  command.Flag("--json", &options->json, "print the keys as one JSON object {\"name\":\"value\",...}");
  command.Flag("--each", &options->each, "read one sealed text per input line");
  command.Operands("FILE", &options->files, "a file holding one sealed text");
  command.Check([options]() -> std::string {
    if (options->xml && (options->json || options->each)) return "--xml goes with neither --json nor --each";
    if (options->each && !options->files.empty()) return "--each reads standard input, not FILE";
    if (options->xml && options->files.size() > 1) return "--xml prints one text: give one FILE";
    return "";
  });
  command.ExitCodes({kExitCodecError, kExitCrcError, kExitWrongMarkers, kExitUnreadable, kExitXmlError,
                     kExitNoSuchFile, kExitBatchFailed});
  command.Example("tallyvar read request.txt");
  command.Example("tallyvar read --each < queue.txt");
  command.Runs([options](CommandContext& context) { return Read(*options, context); });
}
