#include "cli/dispatch.h"

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "cli/lineescape.h"
#include "cli/subcommand.h"
#include "cli/version.h"

namespace {

bool TopLevel(const Subcommand& row) { return std::string(row.name).find(' ') == std::string::npos; }

std::string Overview() {
  std::string out =
      "Usage: tallyvar SUBCOMMAND [OPTIONS] [OPERANDS]\n"
      "Seals host facts into a fingerprint text and reads such texts back.\n\n"
      "Subcommands ('tallyvar help SUBCOMMAND' or 'tallyvar SUBCOMMAND --help'\n"
      "describes one):\n";
  std::string windowsOnly;
  for (const Subcommand& row : Subcommands()) {
    if (!TopLevel(row)) continue;
    if (row.declare == nullptr) {
      windowsOnly += (windowsOnly.empty() ? "" : ", ") + std::string(row.name);
      continue;
    }
    std::string name = std::string("  ") + row.name;
    name.resize(std::max<size_t>(name.size() + 2, 12), ' ');
    out += name + SummaryOf(Subcommands(), row.name) + "\n";
  }
  if (!windowsOnly.empty()) out += "In the Windows build (tallyvar.exe) only: " + windowsOnly + ".\n";
  out +=
      "\n"
      "Every subcommand takes -h and --help; an option's value follows it as\n"
      "--name VALUE or --name=VALUE, and '--' ends the options.\n"
      "'tallyvar --version' (or -V) names the version and the sealing settings.\n"
      "\nExit codes (each subcommand's help lists its own):\n";
  for (size_t i = 0; i < kExitCodeCount; ++i) {
    std::string code = "  " + std::to_string(kExitCodes[i].code);
    code.resize(6, ' ');
    out += code + kExitCodes[i].meaning + "\n";
  }
  return out;
}

// Edits between a and b, letters compared without case.
size_t Distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      const size_t next = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = row[j];
      row[j] = next;
    }
  }
  return row[b.size()];
}

// The subcommand a mistyped name most likely meant ("license": "licence"), or
// "" when none is close: at most two edits, fewer than half its letters.
std::string Nearest(const std::string& name) {
  if (name.size() > 32) return "";  // no subcommand is near a long text
  std::string best;
  size_t bestDistance = 3;
  for (const Subcommand& row : Subcommands()) {
    if (!TopLevel(row)) continue;
    const size_t distance = Distance(name, row.name);
    if (distance < bestDistance && 2 * distance < std::string(row.name).size()) {
      best = row.name;
      bestDistance = distance;
    }
  }
  return best;
}

int PrintOverview(CommandIo& io) {
  io.out << Overview();
  io.out.flush();
  if (io.out) return kExitOk;
  io.err << "tallyvar: the output could not be written\n";
  return kExitWriteError;
}

int Dispatch(const std::vector<std::string>& args, CommandIo& io) {
  const std::string& name = args[0];
  if (name == "--help" || name == "-h") return PrintOverview(io);
  if (name == "--version" || name == "-V") {
    io.out << "tallyvar " << kTallyvarVersion << " (sealing settings " << kSealingSettingsFingerprint << ")\n";
    return kExitOk;
  }
  // "tallyvar help SUBCOMMAND [NESTED]" is "tallyvar SUBCOMMAND [NESTED] --help".
  if (name == "help") {
    if (args.size() == 1) return PrintOverview(io);
    if (args[1][0] == '-') {
      io.err << "tallyvar help: names a subcommand, not '" << EscapeText(args[1], EscapeAs::kMessage) << "'\n"
             << "Try 'tallyvar --help'.\n";
      return kExitUsage;
    }
    std::vector<std::string> asked(args.begin() + 1, args.end());
    asked.push_back("--help");
    return Dispatch(asked, io);
  }
  for (const Subcommand& row : Subcommands())
    if (TopLevel(row) && name == row.name)
      return RunSubcommand(Subcommands(), name, std::vector<std::string>(args.begin() + 1, args.end()), io);
  io.err << "tallyvar: unknown " << (name[0] == '-' ? "option" : "subcommand") << " '"
         << EscapeText(name, EscapeAs::kMessage) << "'\n";
  if (name[0] != '-') {
    const std::string nearest = Nearest(name);
    if (!nearest.empty()) io.err << "Did you mean '" << nearest << "'?\n";
  }
  io.err << "Try 'tallyvar --help'.\n";
  return kExitUsage;
}

}  // namespace

int RunTallyvar(int argc, char** argv, CommandIo& io) {
  if (argc < 2) {
    io.err << Overview();
    return kExitUsage;
  }
  return Dispatch(std::vector<std::string>(argv + 1, argv + argc), io);
}
