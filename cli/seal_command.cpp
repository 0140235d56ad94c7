// tallyvar seal: name=value lines from standard input (the name ends at the
// first '='; a '\r' before the line break is dropped; empty lines are
// skipped; names and values are unescaped with UnescapeText), stored in
// order, then the sealed text and a newline on the output.
//
// The input is refused as soon as it passes the largest document the
// container seals (KLicenceFile::kMaxWrappedLength): nothing larger can be
// sealed, so it is not read, let alone built into a document.
#include <memory>
#include <string>
#include <string_view>

#include "cli/lineescape.h"
#include "cli/readsealed.h"
#include "cli/sealedinput.h"
#include "cli/subcommand.h"
#include "container/klicencefile.h"

namespace {

const size_t kMaxSealInput = static_cast<size_t>(KLicenceFile::kMaxWrappedLength);

std::string TooLarge() {
  return "the input is too large: a sealed document holds at most " + std::to_string(kMaxSealInput >> 20) +
         " MiB";
}

int Seal(const SealingOptions& options, CommandContext& context) {
  std::string input;
  switch (ReadBounded(context.Io().in, kMaxSealInput, &input)) {
    case InputStatus::kRead: break;
    case InputStatus::kTooLarge: return context.Fail(kExitCodecError, TooLarge());
    case InputStatus::kFailed: return context.Fail(kExitUnreadable, "standard input could not be read");
  }
  KLicenceFile container("", options.Key(), options.mode);
  std::string name, value;
  size_t start = 0, pairs = 0;
  for (int number = 1; start < input.size(); ++number) {
    size_t stop = input.find('\n', start);
    if (stop == std::string::npos) stop = input.size();
    std::string_view line(input.data() + start, stop - start);
    start = stop + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const size_t equals = line.find('=');
    const char* problem = nullptr;
    if (equals == std::string::npos) {
      problem = " has no '='";
    } else if (!UnescapeText(line.substr(0, equals), &name) || !UnescapeText(line.substr(equals + 1), &value)) {
      problem = " has an invalid escape (use \\\\ or \\xHH)";
    } else if (name.find('\0') != std::string::npos || value.find('\0') != std::string::npos) {
      problem = " holds a NUL byte";
    }
    if (problem != nullptr) return context.Fail(kExitBadInput, "line " + std::to_string(number) + problem);
    container.SetKey(name.c_str(), value.c_str());
    ++pairs;
  }
  if (pairs == 0) return context.Fail(kExitBadInput, "standard input holds no name=value line");
  char* sealed = nullptr;
  const int rc = container.Serialize(&sealed);
  // Sealing fails only when the printed document, its escapes included,
  // outgrew the limit that the input kept within.
  if (rc != kLicenceSuccess)
    return context.Fail(ExitCodeOfContainer(rc), rc == kLicenceCodecError ? TooLarge() : LicenceCodeText(rc));
  std::string output(sealed);
  delete[] sealed;
  output += '\n';
  return context.Finish(output);
}

}  // namespace

void DeclareSeal(CommandDeclaration& command) {
  auto options = std::make_shared<SealingOptions>();
  command.Summary("seal name=value lines from standard input into one sealed text");
  command.Describe(
      "Reads name=value lines from standard input (the name ends at the first '='),\n"
      "stores them in order and prints the sealed text. Names and values take the\n"
      "escapes that 'tallyvar read' prints, so the output of 'tallyvar read' seals\n"
      "the same keys again:\n\n" +
      std::string(kEscapeHelp) +
      "\n"
      "So a second, test fingerprint is a real one read, changed and sealed again\n"
      "(the second example): another host name makes another machine for 'match'\n"
      "and the licence commands.\n");
  DeclareSealingOptions(command, options.get());
  command.ExitCodes({kExitCodecError, kExitUnreadable, kExitBadInput});
  command.ExitCode(kExitCodecError, "the input is larger than a sealed document can hold");
  command.Example("printf 'host.hostname=WS-01\\nhost.macaddress=001A2B3C4D5E\\n' | tallyvar seal");
  command.Example(
      "tallyvar read request.txt | sed 's/^host.hostname=.*/host.hostname=WS-TEST/'"
      " | tallyvar seal > test-request.txt");
  command.Runs([options](CommandContext& context) { return Seal(*options, context); });
}
