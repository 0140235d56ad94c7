// In-process runs of the command line, for its tests.
#ifndef TALLYVAR_CLI_COMMAND_TESTING_H_
#define TALLYVAR_CLI_COMMAND_TESTING_H_

#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"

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

#endif  // TALLYVAR_CLI_COMMAND_TESTING_H_
