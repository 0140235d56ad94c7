#include "cli/commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/keyoutput.h"
#include "cli/lineescape.h"
#include "cli/options.h"
#include "cli/readsealed.h"
#include "cli/sealedinput.h"
#include "cli/subcommand.h"
#include "collector/fingerprintframe.h"
#include "container/klicencefile.h"

namespace {

const char kSealUsage[] =
    "Usage: tallyvar seal [--mode N] [--key TEXT]\n"
    "Reads name=value lines from standard input (the name ends at the first '='),\n"
    "stores them in order and prints the sealed text. Names and values take the\n"
    "escapes that 'tallyvar read' prints (\\\\ and \\xHH), so the output of\n"
    "'tallyvar read' seals the same keys again.\n"
    "  --mode N    container mode (default 1)\n"
    "  --key TEXT  key text; modes 2 and 3 need at least 32 bytes\n";
const char kReadUsage[] =
    "Usage: tallyvar read [--mode N] [--key TEXT] [--xml | --json] [--each]\n"
    "Reads one sealed text from standard input (or the three lines\n"
    "\"" TALLYVAR_FINGERPRINT_OPENING "\", text, \"" TALLYVAR_FINGERPRINT_CLOSING
    "\") and prints its keys as name=value lines.\n"
    "  --mode N    container mode (default 1)\n"
    "  --key TEXT  key text; modes 2 and 3 need at least 32 bytes\n"
    "  --xml       print the document instead\n"
    "  --json      print the keys as one JSON object {\"name\":\"value\",...}\n"
    "  --each      read one sealed text per input line (see below)\n"
    "\n"
    "Each key takes exactly one line. What a text holds is escaped so that it\n"
    "cannot break the line or reach the terminal: a backslash is printed as \\\\,\n"
    "the bytes 0x00-0x1F and 0x7F-0x9F as \\xHH (two hex digits), and '=' in a\n"
    "name as \\x3D, so the first '=' of a line ends the name. 'tallyvar seal'\n"
    "reads these escapes back. In JSON each byte is the code point of the same\n"
    "number (Latin-1), and everything outside printable ASCII is \\u00XX.\n"
    "\n"
    "With --each, blank lines and the lines \"" TALLYVAR_FINGERPRINT_OPENING "\" and \""
    TALLYVAR_FINGERPRINT_CLOSING "\" are\n"
    "skipped, and every other line is one text, N its line number. A text that\n"
    "reads prints \"text N\" and then its keys; one that does not prints\n"
    "\"text N: error CODE TEXT\" (these lines never hold '='). With --json each\n"
    "text prints one line, {\"line\":N,\"keys\":{...}} or\n"
    "{\"line\":N,\"code\":CODE,\"error\":\"TEXT\"}. Reading goes on after a bad text.\n"
    "\n"
    "Exit codes: 0 read; 1 usage error; 2-9 the container's code (its text on\n"
    "standard error); 10 with --each, when any text could not be read;\n"
    "11 the output could not be written.\n";
const char kDiffUsage[] =
    "Usage: tallyvar diff [--mode N] [--key TEXT] FILE1 FILE2\n"
    "Compares the keys of two sealed texts, one line per key:\n"
    "  \"  name=value\" unchanged, \"~ name=old -> new\" changed,\n"
    "  \"- name=value\" only in FILE1, \"+ name=value\" only in FILE2.\n"
    "Names and values are escaped as 'tallyvar read' prints them; in a changed\n"
    "line '>' in a value is also printed as \\x3E, so \" -> \" only separates them.\n"
    "Exits 0 when all keys are equal, 1 when any differs, 11 when the output\n"
    "could not be written.\n";

// Output is written in blocks of about this size in batch reading.
const size_t kOutputBlock = 64 * 1024;

}  // namespace

int UsageError(CommandIo& io, const char* command, const std::string& message) {
  io.err << "tallyvar " << command << ": " << message << "\n"
         << "Try 'tallyvar " << command << " --help'.\n";
  return kLicenceInvalidArgument;
}

int Failure(CommandIo& io, int code) {
  io.err << LicenceCodeText(code) << "\n";
  return code;
}

// Writes text to the output and makes sure it left: false, with the message
// on the error stream, when it could not be written.
bool Put(CommandIo& io, const char* command, const std::string& text) {
  io.out.write(text.data(), static_cast<std::streamsize>(text.size()));
  io.out.flush();
  if (io.out) return true;
  io.err << "tallyvar " << command << ": the output could not be written\n";
  return false;
}

int Prepare(int argc, char** argv, OptionSet set, const char* usage, size_t operands,
            CommandIo& io, CommandOptions* options) {
  std::string error;
  if (!ParseOptions(argc, argv, set, options, &error)) return UsageError(io, argv[0], error);
  if (options->help) {
    // A file name that is "--help" must not turn a comparison into exit 0.
    if (!options->operands.empty()) return UsageError(io, argv[0], "--help goes without operands");
    return Put(io, argv[0], usage) ? 0 : kExitWriteError;
  }
  if (options->operands.size() != operands)
    return UsageError(io, argv[0],
                      operands == 0 ? "takes no operands (the text comes on standard input)"
                                    : "needs two files");
  if (!CheckKeyText(*options, &error)) return UsageError(io, argv[0], error);
  return -1;
}

int ReadFile(const char* path, std::string* text) {
  errno = 0;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr)
    return errno == ENOENT ? kLicenceFileDoesNotExist : kLicenceFileAccessDenied;
  text->clear();
  char chunk[64 * 1024];
  int rc = kLicenceSuccess;
  for (;;) {
    const size_t got = std::fread(chunk, 1, sizeof chunk, file);
    if (text->size() + got > kMaxInputBytes) {
      rc = kLicenceCodecError;  // longer than any sealed text
      break;
    }
    text->append(chunk, got);
    if (got < sizeof chunk) {
      if (std::ferror(file)) rc = kLicenceFileAccessDenied;
      break;
    }
  }
  std::fclose(file);
  return rc;
}

int ReadOperandPair(const CommandOptions& options, Keys keys[2], int* failed) {
  SealedReader reader(options.mode, options.keyText);
  for (int i = 0; i < 2; ++i) {
    std::string input;
    int rc = ReadFile(options.operands[i], &input);
    if (rc == kLicenceSuccess) rc = reader.Read(input, &keys[i]);
    if (rc != kLicenceSuccess) {
      *failed = i;
      return rc;
    }
  }
  return kLicenceSuccess;
}

namespace {

// read --each: one result per text line, as documented in kReadUsage.
int ReadEach(const CommandOptions& options, const char* command, CommandIo& io) {
  SealedReader reader(options.mode, options.keyText);
  LineReader lines(io.in, kMaxInputBytes);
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
      if (rc == kLicenceSuccess) {
        output += ",\"keys\":" + JsonObject(keys);
      } else {
        output += ",\"code\":" + std::to_string(rc) + ",\"error\":" + JsonString(LicenceCodeText(rc));
      }
      output += "}\n";
    } else if (rc == kLicenceSuccess) {
      output += "text " + n + "\n";
      AppendKeyLines(&output, keys);
    } else {
      output += "text " + n + ": error " + std::to_string(rc) + " " + LicenceCodeText(rc) + "\n";
    }
    if (output.size() >= kOutputBlock) {
      if (!Put(io, command, output)) return kExitWriteError;
      output.clear();
    }
  }
  if (!Put(io, command, output)) return kExitWriteError;
  if (lines.Failed()) {
    io.err << "tallyvar " << command << ": standard input could not be read\n";
    return kLicenceFileAccessDenied;
  }
  if (failed == 0) return 0;
  io.err << "tallyvar " << command << ": " << failed << " of " << texts
         << " texts could not be read\n";
  return kExitBatchFailed;
}

}  // namespace

int RunSeal(int argc, char** argv, CommandIo& io) {
  CommandOptions options;
  const int stop = Prepare(argc, argv, kSealOptions, kSealUsage, 0, io, &options);
  if (stop >= 0) return stop;

  std::string input;
  if (!ReadBounded(io.in, &input)) return Failure(io, kLicenceCodecError);
  KLicenceFile container("", options.keyText, options.mode);
  std::string name, value;
  size_t start = 0;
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
    } else if (!UnescapeText(line.substr(0, equals), &name) ||
               !UnescapeText(line.substr(equals + 1), &value)) {
      problem = " has an invalid escape (use \\\\ or \\xHH)";
    } else if (name.find('\0') != std::string::npos || value.find('\0') != std::string::npos) {
      problem = " holds a NUL byte";
    }
    if (problem != nullptr)
      return UsageError(io, argv[0], "line " + std::to_string(number) + problem);
    const int rc = container.SetKey(name.c_str(), value.c_str());
    if (rc != kLicenceSuccess) return Failure(io, rc);
  }
  char* sealed = nullptr;
  const int rc = container.Serialize(&sealed);
  if (rc != kLicenceSuccess) return Failure(io, rc);
  std::string output(sealed);
  delete[] sealed;
  output += '\n';
  return Put(io, argv[0], output) ? 0 : kExitWriteError;
}

int RunRead(int argc, char** argv, CommandIo& io) {
  CommandOptions options;
  const int stop = Prepare(argc, argv, kReadOptions, kReadUsage, 0, io, &options);
  if (stop >= 0) return stop;
  if (options.each) return ReadEach(options, argv[0], io);

  std::string input;
  if (!ReadBounded(io.in, &input)) return Failure(io, kLicenceCodecError);
  SealedReader reader(options.mode, options.keyText);
  Keys keys;
  const int rc = reader.Read(input, &keys);
  if (rc != kLicenceSuccess) return Failure(io, rc);
  std::string output;
  if (options.xml) {
    output = reader.Printed();
  } else if (options.json) {
    output = JsonObject(keys) + "\n";
  } else {
    AppendKeyLines(&output, keys);
  }
  return Put(io, argv[0], output) ? 0 : kExitWriteError;
}

int RunDiff(int argc, char** argv, CommandIo& io) {
  CommandOptions options;
  const int stop = Prepare(argc, argv, kSealOptions, kDiffUsage, 2, io, &options);
  if (stop >= 0) return stop;

  Keys keys[2];
  int failed = 0;
  if (const int rc = ReadOperandPair(options, keys, &failed); rc != kLicenceSuccess) {
    io.err << options.operands[failed] << ": " << LicenceCodeText(rc) << "\n";
    return rc;
  }
  // Ordered maps: crafted names cannot collide into quadratic time as they
  // could in a fixed-seed hash table.
  const std::map<std::string_view, std::string_view> before(keys[0].begin(), keys[0].end());
  const std::map<std::string_view, std::string_view> after(keys[1].begin(), keys[1].end());
  std::string output;
  bool differs = false;
  for (const auto& key : keys[0]) {
    const auto found = after.find(key.first);
    if (found == after.end()) {
      AppendKeyLine(&output, "- ", key.first, key.second);
      differs = true;
    } else if (found->second != key.second) {
      AppendChangedKeyLine(&output, "~ ", key.first, key.second, found->second);
      differs = true;
    } else {
      AppendKeyLine(&output, "  ", key.first, key.second);
    }
  }
  for (const auto& key : keys[1]) {
    if (before.count(key.first) != 0) continue;
    AppendKeyLine(&output, "+ ", key.first, key.second);
    differs = true;
  }
  if (!Put(io, argv[0], output)) return kExitWriteError;
  return differs ? 1 : 0;
}
