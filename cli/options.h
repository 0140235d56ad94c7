// Command-line options of the sealing subcommands:
//   --mode N   container mode (default 1), a whole number
//   --key TEXT key text (in modes 2 and 3 at least 32 bytes)
//   --xml      print the document instead of name=value lines (read only)
//   --json     print the keys as JSON (read only)
//   --each     one sealed text per input line (read only)
//   --help     the subcommand's usage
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
  std::vector<const char*> operands;
};

// Which options a subcommand takes beyond --mode, --key and --help.
enum OptionSet { kSealOptions = 0, kReadOptions = 1 };

// Parses argv[1 .. argc - 1] (argv[0] is the subcommand's name). False with
// *error = a one-line message for an unknown option, a missing value or a
// mode that is no whole number in int range, or --xml with --json or --each.
bool ParseOptions(int argc, char** argv, OptionSet set, CommandOptions* options,
                  std::string* error);

// Bytes of key text the AES modes (2 and 3) need.
const size_t kAesKeyTextBytes = 32;

// False with *error when the key text cannot key the chosen mode.
bool CheckKeyText(const CommandOptions& options, std::string* error);

#endif  // TALLYVAR_CLI_OPTIONS_H_
