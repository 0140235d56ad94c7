// Command-line options of the sealing subcommands:
//   --mode N   container mode (default 1), a whole number
//   --key TEXT key text (in modes 2 and 3 at least 32 bytes)
//   --xml      print the document instead of name=value lines (read only)
//   --json     print the keys (read) or the result (match) as JSON
//   --each     one sealed text per input line (read only)
//   --help     the subcommand's usage
// match only (their meaning is in cli/match_command.h):
//   --tolerate N, --require FACT[,FACT...] (repeatable), --max-age DAYS,
//   --now yyyymmdd-hhmmss, --json
// Each option with a value also takes the form --name=value. "--" ends the
// options; everything else is an operand.
#ifndef TALLYVAR_CLI_OPTIONS_H_
#define TALLYVAR_CLI_OPTIONS_H_

#include <string>
#include <vector>

struct CommandOptions {
  int mode = 1;
  const char* keyText = nullptr;
  bool xml = false;
  bool json = false;
  bool each = false;
  bool help = false;
  int tolerate = 0;                   // a whole number >= 0
  std::vector<const char*> require;   // each --require's text, unchecked
  int maxAgeDays = -1;                // a whole number >= 0; -1 without --max-age
  const char* now = nullptr;          // --now's text, unchecked
  std::vector<const char*> operands;
};

// Which options a subcommand takes beyond --mode, --key and --help.
enum OptionSet { kSealOptions = 0, kReadOptions = 1, kMatchOptions = 2 };

// Parses argv[1 .. argc - 1] (argv[0] is the subcommand's name). False with
// *error = a one-line message for an unknown option, a missing value or a
// mode that is no whole number in int range, a --tolerate or --max-age that
// is no whole number from 0 to INT_MAX, or --xml with --json or --each.
bool ParseOptions(int argc, char** argv, OptionSet set, CommandOptions* options,
                  std::string* error);

// Bytes of key text the AES modes (2 and 3) need.
const size_t kAesKeyTextBytes = 32;

// False with *error when the key text cannot key the chosen mode.
bool CheckKeyText(const CommandOptions& options, std::string* error);

#endif  // TALLYVAR_CLI_OPTIONS_H_
