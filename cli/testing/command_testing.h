// In-process runs of the command line, for its tests.
#ifndef TALLYVAR_CLI_TESTING_COMMAND_TESTING_H_
#define TALLYVAR_CLI_TESTING_COMMAND_TESTING_H_

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cli/commands.h"
#include "container/klicencefile.h"

struct CommandRun {
  int code;
  std::string out;
  std::string err;
};

// Runs `command` with `args` as its argv (args[0] is a subcommand's own name,
// or the program's for RunTallyvar) and `input` as its standard input.
inline CommandRun Invoke(int (*command)(int, char**, CommandIo&), std::vector<std::string> args,
                         const std::string& input = "") {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(&a[0]);
  std::istringstream in(input);
  std::ostringstream out, err;
  CommandIo io{in, out, err};
  const int code = command(static_cast<int>(argv.size()), argv.data(), io);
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
