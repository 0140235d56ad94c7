#include "cli/dispatch.h"

#include <cstring>
#include <ostream>

#include "cli/commands.h"
#include "cli/match_command.h"
#include "cli/validate_command.h"
#include "cli/version.h"
#include "cli/windows_commands.h"

namespace {

// One line per subcommand. Portable subcommands run on the given streams;
// "direct" ones talk to the console themselves.
struct Subcommand {
  const char* name;
  const char* summary;
  int (*onStreams)(int argc, char** argv, CommandIo& io);
  int (*direct)(int argc, char** argv);
};

const Subcommand kSubcommands[] = {
    {"seal", "seal name=value lines from standard input", RunSeal, nullptr},
    {"read", "print the keys of a sealed text from standard input", RunRead, nullptr},
    {"diff", "compare the keys of two sealed texts", RunDiff, nullptr},
    {"validate", "check an IPv4 address or subnet-mask text", RunValidate, nullptr},
    {"match", "tell whether two fingerprints come from the same machine", RunMatch, nullptr},
#ifdef _WIN32
    // Each Windows-only subcommand is one line here plus its own file, which
    // cli/CMakeLists.txt adds to the Windows build.
    {"adapters", "list the host's network adapters", nullptr, RunAdapters},
    {"collect", "gather the host facts and print the fingerprint", nullptr, RunCollect},
    {"ipconfig", "show or set an adapter's IPv4 settings", nullptr, RunIpconfig},
    {"watch", "report address changes and conflicts until Ctrl-C or end of input", nullptr, RunWatch},
#endif
};

void PrintOverview(std::ostream& out) {
  out << "Usage: tallyvar SUBCOMMAND [OPTIONS]\n"
         "Seals host facts into a fingerprint text and reads such texts back.\n\n"
         "Subcommands:\n";
  for (const Subcommand& command : kSubcommands) {
    out << "  " << command.name;
    for (size_t n = std::strlen(command.name); n < 10; ++n) out << ' ';
    out << command.summary << "\n";
  }
  out << "\nOptions (seal, read, diff, match): --mode N (default 1), --key TEXT;\n"
         "read: --xml, --json, --each; match: --tolerate, --require, --max-age,\n"
         "--now, --json.\n"
         "'tallyvar SUBCOMMAND --help' describes one subcommand; 'tallyvar --version'\n"
         "names the version and the sealing settings.\n"
         "Exit codes: 0 success; 1 a usage error or, for diff, keys that differ,\n"
         "for match, different machines;\n"
         "10 read --each: a text could not be read; 11 the output could not be\n"
         "written; otherwise the container's result code, its text on standard error.\n";
}

}  // namespace

int RunTallyvar(int argc, char** argv, CommandIo& io) {
  if (argc < 2) {
    PrintOverview(io.err);
    return 1;
  }
  const char* name = argv[1];
  if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0) {
    PrintOverview(io.out);
    return 0;
  }
  if (std::strcmp(name, "--version") == 0) {
    io.out << "tallyvar " << kTallyvarVersion << " (sealing settings " << kSealingSettingsFingerprint
           << ")\n";
    return 0;
  }
  for (const Subcommand& command : kSubcommands) {
    if (std::strcmp(name, command.name) != 0) continue;
    if (command.onStreams != nullptr) return command.onStreams(argc - 1, argv + 1, io);
    io.out.flush();
    return command.direct(argc - 1, argv + 1);
  }
  if (name[0] == '-')
    io.err << "tallyvar: unknown option '" << name << "'\n";
  else
    io.err << "tallyvar: unknown subcommand '" << name << "'\n";
  io.err << "Try 'tallyvar --help'.\n";
  return 1;
}
