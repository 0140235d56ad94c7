// In-process runs of the command line, for its tests.
#ifndef TALLYVAR_CLI_TESTING_COMMAND_TESTING_H_
#define TALLYVAR_CLI_TESTING_COMMAND_TESTING_H_

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cli/dispatch.h"
#include "cli/subcommand.h"
#include "container/klicencefile.h"

// The error line of a text that is none, and of one copied wrongly: the
// container's words, then what a person can do.
inline const std::string kCodecMessage = "Codec Error: not a sealed text, or one sealed with other settings\n";
inline const std::string kCrcMessage =
    "CRC Error: the text was changed or copied wrongly: copy all three lines again\n";

struct CommandRun {
  int code;
  std::string out;
  std::string err;
};

// Runs "tallyvar ARGS" through the whole command line (args[0] is the
// subcommand's name) on the given streams; its exit code.
inline int InvokeOn(std::vector<std::string> args, std::istream& in, std::ostream& out, std::ostream& err) {
  args.insert(args.begin(), "tallyvar");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(&a[0]);
  CommandIo io{in, out, err};
  return RunTallyvar(static_cast<int>(argv.size()), argv.data(), io);
}

// Runs "tallyvar ARGS" with `input` as its standard input.
inline CommandRun Invoke(std::vector<std::string> args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int code = InvokeOn(std::move(args), in, out, err);
  return {code, out.str(), err.str()};
}

// Writes content to a file of the test's temporary folder; returns its path.
inline std::string WriteFile(const std::string& name, const std::string& content) {
  const std::string path = ::testing::TempDir() + "tallyvar_cli_" + name;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// The sealed text (mode 1, default key) of keys set in order through the
// container; empty when sealing fails.
inline std::string SealedKeys(const std::vector<std::pair<std::string, std::string>>& keys) {
  KLicenceFile sealer("", nullptr, 1);
  for (const auto& key : keys) sealer.SetKey(key.first.c_str(), key.second.c_str());
  char* text = nullptr;
  sealer.Serialize(&text);
  std::string sealed = text != nullptr ? text : "";
  delete[] text;
  return sealed;
}

#endif  // TALLYVAR_CLI_TESTING_COMMAND_TESTING_H_
