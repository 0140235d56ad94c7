// tallyvar read: one sealed text from standard input, printed as name=value
// lines in document order (cli/keyoutput.h), as the document with --xml, or
// as one JSON object with --json. --each reads one text per line, any
// number of them, and prints one result per text.
#include <memory>
#include <string>

#include "cli/keyoutput.h"
#include "cli/lineescape.h"
#include "cli/readsealed.h"
#include "cli/sealedinput.h"
#include "cli/subcommand.h"
#include "collector/fingerprintframe.h"

namespace {

struct ReadOptions {
  SealingOptions sealing;
  bool xml = false;
  bool json = false;
  bool each = false;
};

// Output is written in blocks of about this size in batch reading.
const size_t kOutputBlock = 64 * 1024;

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
    if (options.json) {
      output += "{\"line\":" + n;
      if (rc == kLicenceSuccess)
        output += ",\"keys\":" + JsonObject(keys);
      else
        output += ",\"code\":" + std::to_string(rc) + ",\"error\":" + JsonString(LicenceCodeText(rc));
      output += "}\n";
    } else if (rc == kLicenceSuccess) {
      output += "text " + n + "\n";
      AppendKeyLines(&output, keys);
    } else {
      output += "text " + n + ": error " + std::to_string(rc) + " " + LicenceCodeText(rc) + "\n";
    }
    if (output.size() >= kOutputBlock) {
      if (!context.Put(output)) return kExitWriteError;
      output.clear();
    }
  }
  if (!context.Put(output)) return kExitWriteError;
  if (lines.Failed()) return context.Fail(kExitUnreadable, "standard input could not be read");
  if (failed == 0) return kExitOk;
  return context.Fail(kExitBatchFailed,
                      std::to_string(failed) + " of " + std::to_string(texts) + " texts could not be read");
}

int Read(const ReadOptions& options, CommandContext& context) {
  if (options.each) return ReadEach(options, context);
  SealedReader reader(options.sealing);
  Keys keys;
  if (const int rc = ReadSealedInput(reader, context, &keys); rc != kExitOk) return rc;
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
  command.Summary("print the keys of a sealed text from standard input");
  command.Describe(
      "Reads one sealed text from standard input (or the three lines \"" TALLYVAR_FINGERPRINT_OPENING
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
      "{\"line\":N,\"code\":CODE,\"error\":\"TEXT\"}. Reading goes on after a bad text.\n");
  DeclareSealingOptions(command, &options->sealing);
  command.Flag("--xml", &options->xml, "print the document instead");
  command.Flag("--json", &options->json, "print the keys as one JSON object {\"name\":\"value\",...}");
  command.Flag("--each", &options->each, "read one sealed text per input line");
  command.Check([options]() -> std::string {
    return options->xml && (options->json || options->each) ? "--xml goes with neither --json nor --each" : "";
  });
  command.ExitCodes({kExitCodecError, kExitCrcError, kExitWrongMarkers, kExitUnreadable, kExitXmlError,
                     kExitBatchFailed});
  command.Runs([options](CommandContext& context) { return Read(*options, context); });
}
