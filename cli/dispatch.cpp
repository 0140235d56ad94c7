#include "cli/dispatch.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "cli/lineescape.h"
#include "cli/subcommand.h"
#include "cli/version.h"

namespace {

std::string Overview() {
  std::string out =
      "Usage: tallyvar SUBCOMMAND [OPTIONS] [OPERANDS]\n"
      "Seals host facts into a fingerprint text and reads such texts back.\n\n"
      "Subcommands ('tallyvar SUBCOMMAND --help' describes one):\n";
  for (const Subcommand& subcommand : Subcommands()) {
    std::string name = std::string("  ") + subcommand.name;
    name.resize(std::max<size_t>(name.size() + 2, 12), ' ');
    out += name + SummaryOf(subcommand) + "\n";
  }
  out +=
      "\n"
      "Every subcommand takes -h and --help; an option's value follows it as\n"
      "--name VALUE or --name=VALUE, and '--' ends the options.\n"
      "'tallyvar --version' names the version and the sealing settings.\n"
      "\nExit codes (each subcommand's help lists its own):\n";
  for (size_t i = 0; i < kExitCodeCount; ++i) {
    std::string code = "  " + std::to_string(kExitCodes[i].code);
    code.resize(6, ' ');
    out += code + kExitCodes[i].meaning + "\n";
  }
  return out;
}

}  // namespace

int RunTallyvar(int argc, char** argv, CommandIo& io) {
  if (argc < 2) {
    io.err << Overview();
    return kExitUsage;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h") {
    io.out << Overview();
    io.out.flush();
    if (io.out) return kExitOk;
    io.err << "tallyvar: the output could not be written\n";
    return kExitWriteError;
  }
  if (name == "--version") {
    io.out << "tallyvar " << kTallyvarVersion << " (sealing settings " << kSealingSettingsFingerprint << ")\n";
    return kExitOk;
  }
  for (const Subcommand& subcommand : Subcommands()) {
    if (name != subcommand.name) continue;
    return RunSubcommand(subcommand, std::vector<std::string>(argv + 2, argv + argc), io);
  }
  io.err << "tallyvar: unknown " << (name[0] == '-' ? "option" : "subcommand") << " '"
         << EscapeText(name, EscapeAs::kMessage) << "'\n"
         << "Try 'tallyvar --help'.\n";
  return kExitUsage;
}
