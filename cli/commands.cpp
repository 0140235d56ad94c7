#include "cli/commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <istream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/options.h"
#include "cli/sealedinput.h"
#include "container/fingerprintframe.h"
#include "container/klicencefile.h"

namespace {

using Keys = std::vector<std::pair<std::string, std::string>>;

const char kSealUsage[] =
    "Usage: tallyvar seal [--mode N] [--key TEXT]\n"
    "Reads name=value lines from standard input (the name ends at the first '='),\n"
    "stores them in order and prints the sealed text.\n"
    "  --mode N    container mode (default 1)\n"
    "  --key TEXT  key text; modes 2 and 3 need at least 32 bytes\n";
const char kReadUsage[] =
    "Usage: tallyvar read [--mode N] [--key TEXT] [--xml]\n"
    "Reads one sealed text from standard input (or the three lines\n"
    "\"" TALLYVAR_FINGERPRINT_OPENING "\", text, \"" TALLYVAR_FINGERPRINT_CLOSING
    "\") and prints its keys as name=value lines.\n"
    "  --mode N    container mode (default 1)\n"
    "  --key TEXT  key text; modes 2 and 3 need at least 32 bytes\n"
    "  --xml       print the document instead\n";
const char kDiffUsage[] =
    "Usage: tallyvar diff [--mode N] [--key TEXT] FILE1 FILE2\n"
    "Compares the keys of two sealed texts, one line per key:\n"
    "  \"  name=value\" unchanged, \"~ name=old -> new\" changed,\n"
    "  \"- name=value\" only in FILE1, \"+ name=value\" only in FILE2.\n"
    "Exits 0 when all keys are equal, 1 when any differs.\n";

int UsageError(CommandIo& io, const char* command, const std::string& message) {
  io.err << "tallyvar " << command << ": " << message << "\n"
         << "Try 'tallyvar " << command << " --help'.\n";
  return kLicenceInvalidArgument;
}

int Failure(CommandIo& io, int code) {
  io.err << LicenceCodeText(code) << "\n";
  return code;
}

// Parses the options; returns -1 to go on, or the exit code to stop with.
int Prepare(int argc, char** argv, OptionSet set, const char* usage, size_t operands,
            CommandIo& io, CommandOptions* options) {
  std::string error;
  if (!ParseOptions(argc, argv, set, options, &error)) return UsageError(io, argv[0], error);
  if (options->help) {
    io.out << usage;
    return 0;
  }
  if (options->operands.size() != operands)
    return UsageError(io, argv[0],
                      operands == 0 ? "takes no operands (the text comes on standard input)"
                                    : "needs two files");
  if (!CheckKeyText(*options, &error)) return UsageError(io, argv[0], error);
  return -1;
}

// Reads a sealed text (any accepted form) into keys and, when printed is not
// null, the printed document.
int ReadSealed(const std::string& input, const CommandOptions& options, Keys* keys,
               std::string* printed) {
  const std::string sealed = ExtractSealedText(input);
  KLicenceFile container("", options.keyText, options.mode);
  const int rc = container.Deserialize(sealed.data(), sealed.size());
  if (rc != kLicenceSuccess) return rc;
  const char* value = nullptr;
  for (const char* name = container.GetFirstKey(&value); name != nullptr;
       name = container.GetNextKey(&value))
    keys->emplace_back(name, value);
  if (printed != nullptr) {
    char* text = nullptr;
    if (container.Print(&text) != kLicenceSuccess) return kLicenceXmlParsingError;
    printed->assign(text);
    delete[] text;
  }
  return kLicenceSuccess;
}

// Reads a whole file, bounded. 0, 9 (no such file) or 6 (cannot be read).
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

}  // namespace

int RunSeal(int argc, char** argv, CommandIo& io) {
  CommandOptions options;
  const int stop = Prepare(argc, argv, kSealOptions, kSealUsage, 0, io, &options);
  if (stop >= 0) return stop;

  std::string input;
  if (!ReadBounded(io.in, &input)) return Failure(io, kLicenceCodecError);
  KLicenceFile container("", options.keyText, options.mode);
  std::istringstream lines(input);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos || line.find('\0') != std::string::npos)
      return UsageError(io, argv[0],
                        "line " + std::to_string(number) +
                            (equals == std::string::npos ? " has no '='" : " holds a NUL byte"));
    const std::string name = line.substr(0, equals);
    const int rc = container.SetKey(name.c_str(), line.c_str() + equals + 1);
    if (rc != kLicenceSuccess) return Failure(io, rc);
  }
  char* sealed = nullptr;
  const int rc = container.Serialize(&sealed);
  if (rc != kLicenceSuccess) return Failure(io, rc);
  io.out << sealed << "\n";
  delete[] sealed;
  return 0;
}

int RunRead(int argc, char** argv, CommandIo& io) {
  CommandOptions options;
  const int stop = Prepare(argc, argv, kReadOptions, kReadUsage, 0, io, &options);
  if (stop >= 0) return stop;

  std::string input;
  if (!ReadBounded(io.in, &input)) return Failure(io, kLicenceCodecError);
  Keys keys;
  std::string printed;
  const int rc = ReadSealed(input, options, &keys, options.xml ? &printed : nullptr);
  if (rc != kLicenceSuccess) return Failure(io, rc);
  std::string output;
  if (options.xml) {
    output = printed;
  } else {
    for (const auto& key : keys) output += key.first + "=" + key.second + "\n";
  }
  io.out << output;
  return 0;
}

int RunDiff(int argc, char** argv, CommandIo& io) {
  CommandOptions options;
  const int stop = Prepare(argc, argv, kSealOptions, kDiffUsage, 2, io, &options);
  if (stop >= 0) return stop;

  Keys keys[2];
  for (int i = 0; i < 2; ++i) {
    const char* path = options.operands[i];
    std::string input;
    int rc = ReadFile(path, &input);
    if (rc == kLicenceSuccess) rc = ReadSealed(input, options, &keys[i], nullptr);
    if (rc != kLicenceSuccess) {
      io.err << path << ": " << LicenceCodeText(rc) << "\n";
      return rc;
    }
  }
  const std::map<std::string, std::string> before(keys[0].begin(), keys[0].end());
  const std::map<std::string, std::string> after(keys[1].begin(), keys[1].end());
  std::string output;
  bool differs = false;
  for (const auto& key : keys[0]) {
    const auto found = after.find(key.first);
    if (found == after.end()) {
      output += "- " + key.first + "=" + key.second + "\n";
      differs = true;
    } else if (found->second != key.second) {
      output += "~ " + key.first + "=" + key.second + " -> " + found->second + "\n";
      differs = true;
    } else {
      output += "  " + key.first + "=" + key.second + "\n";
    }
  }
  for (const auto& key : keys[1]) {
    if (before.count(key.first) != 0) continue;
    output += "+ " + key.first + "=" + key.second + "\n";
    differs = true;
  }
  io.out << output;
  return differs ? 1 : 0;
}
