#include "cli/dispatch.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/exitcodes.h"
#include "cli/subcommand.h"
#include "cli/testing/command_testing.h"

namespace {

TEST(RunTallyvar, DispatchesToTheSubcommands) {
  const CommandRun sealed = Invoke({"seal", "--mode", "0"}, "a=1\n");
  ASSERT_EQ(0, sealed.code) << sealed.err;
  const CommandRun read = Invoke({"read", "--mode=0"}, sealed.out);
  EXPECT_EQ(0, read.code) << read.err;
  EXPECT_EQ("a=1\n", read.out);
  EXPECT_EQ(64, Invoke({"diff"}).code);
}

TEST(RunTallyvar, HelpAndMistakes) {
  const CommandRun help = Invoke({"--help"});
  EXPECT_EQ(0, help.code);
  // The overview lists what is registered, with each summary.
  for (const Subcommand& subcommand : Subcommands())
    EXPECT_NE(std::string::npos, help.out.find(std::string("  ") + subcommand.name + "  ")) << subcommand.name;
  EXPECT_NE(std::string::npos, help.out.find("  64  usage error"));
  EXPECT_EQ("", help.err);
  EXPECT_EQ(help.out, Invoke({"-h"}).out);

  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--bogus"}, "tallyvar: unknown option '--bogus'\nTry 'tallyvar --help'.\n"},
      {{"frobnicate"}, "tallyvar: unknown subcommand 'frobnicate'\nTry 'tallyvar --help'.\n"},
      {{"SEAL"}, "tallyvar: unknown subcommand 'SEAL'\nTry 'tallyvar --help'.\n"},
      {{"\x1b[2J"}, "tallyvar: unknown subcommand '\\x1B[2J'\nTry 'tallyvar --help'.\n"},
  };
  for (const auto& c : cases) {
    const CommandRun r = Invoke(c.args);
    EXPECT_EQ(64, r.code);
    EXPECT_EQ(c.err, r.err);
    EXPECT_EQ("", r.out);
  }
  const CommandRun bare = Invoke({});
  EXPECT_EQ(64, bare.code);
  EXPECT_EQ(0u, bare.err.find("Usage: tallyvar"));
  EXPECT_EQ("", bare.out);
}

// Every registered subcommand, whatever it does, takes -h and --help, lists
// its options and exit codes from the one table, and names an unknown option
// with exit 64.
TEST(RunTallyvar, EverySubcommandHasTheSameShape) {
  for (const Subcommand& subcommand : Subcommands()) {
    const std::string name = subcommand.name;
    SCOPED_TRACE(name);
    for (const char* flag : {"-h", "--help"}) {
      const CommandRun help = Invoke({name, flag}, "not read");
      EXPECT_EQ(0, help.code) << help.err;
      EXPECT_EQ("", help.err);
      // "Usage: tallyvar NAME [OPTIONS]...", or for a command with nested
      // ones "Usage: tallyvar NAME SUBCOMMAND [OPTIONS]".
      const std::string usage = help.out.substr(0, help.out.find('\n'));
      EXPECT_EQ(0u, usage.find("Usage: tallyvar " + name + " ")) << usage;
      EXPECT_NE(std::string::npos, usage.find(" [OPTIONS]")) << usage;
      EXPECT_NE(std::string::npos, help.out.find("  -h, --help"));
      const size_t codes = help.out.find("\nExit codes:\n");
      ASSERT_NE(std::string::npos, codes);
      for (int code : {kExitOk, kExitWriteError, kExitUsage}) {
        std::string line = "\n  " + std::to_string(code);
        line.resize(7, ' ');
        EXPECT_NE(std::string::npos, help.out.find(line, codes)) << code;
      }
    }
    for (const char* option : {"--no-such-option", "-x", "--no-such-option=1"}) {
      const CommandRun unknown = Invoke({name, option}, "");
      EXPECT_EQ(64, unknown.code);
      EXPECT_EQ("tallyvar " + name + ": unknown option '" + option + "'\nTry 'tallyvar " + name + " --help'.\n",
                unknown.err);
      EXPECT_EQ("", unknown.out);
    }
    // --help among operands is a usage error, so that a file named
    // "--help" cannot end a comparison with 0.
    const CommandRun among = Invoke({name, "operand", "--help"});
    EXPECT_EQ(64, among.code);
    EXPECT_EQ("", among.out);
  }
}

// The option forms every subcommand shares, shown on match's.
TEST(RunTallyvar, OptionForms) {
  const std::string file = WriteFile(
      "forms", SealedKeys({{"host.hostname", "WS-01"}, {"host.productkey", "K"}, {"host.macaddress", "M"}}));
  const struct {
    std::vector<std::string> args;
    int code;
    std::string err;
  } cases[] = {
      {{"--tolerate", "1", file, file}, 0, ""},
      {{"--tolerate=1", file, file}, 0, ""},
      {{file, file, "--tolerate", "2"}, 0, ""},
      {{"--require", "hostname", "--require=macaddress", file, file}, 0, ""},
      {{"--", file, file}, 0, ""},
      {{"--tolerate", "1", "--tolerate", "2", file, file}, 64, "--tolerate may be given only once"},
      {{"--tolerate", "-1", file, file}, 64, "--tolerate needs a whole number from 0 to 2, not '-1'"},
      {{"--tolerate", " 1", file, file}, 64, "--tolerate needs a whole number from 0 to 2, not ' 1'"},
      {{"--tolerate=", file, file}, 64, "--tolerate needs a whole number from 0 to 2, not ''"},
      {{file, file, "--tolerate"}, 64, "--tolerate needs a value"},
      // An empty value is no value, for every valued option.
      {{"--max-age", "1", "--now=", file, file}, 64, "--now needs a value"},
      {{"--max-age", "1", "--now", "", file, file}, 64, "--now needs a value"},
      {{"--require=", file, file}, 64, "--require needs a value"},
      // Echoed values are escaped: no control byte reaches the terminal.
      {{"--require", "\x1b[31m", file, file}, 64,
       "--require takes hostname, productkey or macaddress, not '\\x1B[31m'"},
      {{"--max-age", "1", "--now", "\x1b]0;x\a", file, file}, 64,
       "--now needs a time as yyyymmdd-hhmmss, not '\\x1B]0;x\\x07'"},
      {{"--json=1", file, file}, 64, "--json takes no value"},
      {{"--mode", "2147483648", file, file}, 64, "--mode needs a whole number, not '2147483648'"},
      {{"--", "--tolerate", file}, 9, ""},
      {{file}, 64, "CANDIDATE is missing"},
      {{file, file, file}, 64, "unexpected operand '" + file + "'"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "match");
    const CommandRun r = Invoke(args);
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    EXPECT_EQ(c.code, r.code) << line << r.err;
    if (c.code == 64) {
      EXPECT_EQ("tallyvar match: " + c.err + "\nTry 'tallyvar match --help'.\n", r.err) << line;
    }
  }
}

// A subcommand with subcommands of its own, "tallyvar outer inner ...", as
// the licence subcommands declare themselves.
void DeclareOuter(CommandDeclaration& command) {
  struct Options {
    std::string value, file;
  };
  auto options = std::make_shared<Options>();
  command.Summary("a subcommand with subcommands");
  CommandDeclaration inner = command.Nested("inner", "the nested one");
  inner.Option("--value", &options->value, "V", "a value");
  inner.Operand("FILE", &options->file, "a file");
  inner.ExitCodes({kExitNo});
  inner.Runs([options](CommandContext& context) {
    return context.Finish(context.Name() + ": " + options->value + " " + options->file + "\n");
  });
}

CommandRun RunOuter(std::vector<std::string> args) {
  std::istringstream in;
  std::ostringstream out, err;
  CommandIo io{in, out, err};
  const int code = RunSubcommand({"outer", &DeclareOuter}, args, io);
  return {code, out.str(), err.str()};
}

TEST(RunSubcommand, NestedSubcommands) {
  EXPECT_EQ("outer inner: 1 f\n", RunOuter({"inner", "--value", "1", "f"}).out);
  EXPECT_EQ("outer inner: --v -x\n", RunOuter({"inner", "--value=--v", "--", "-x"}).out);
  const CommandRun help = RunOuter({"--help"});
  EXPECT_EQ(0, help.code);
  EXPECT_EQ(0u, help.out.find("Usage: tallyvar outer SUBCOMMAND [OPTIONS]\n")) << help.out;
  EXPECT_NE(std::string::npos, help.out.find("\n  inner  the nested one\n")) << help.out;
  const CommandRun innerHelp = RunOuter({"inner", "-h"});
  EXPECT_EQ(0, innerHelp.code);
  EXPECT_EQ(0u, innerHelp.out.find("Usage: tallyvar outer inner [OPTIONS] FILE\nthe nested one\n")) << innerHelp.out;
  EXPECT_NE(std::string::npos, innerHelp.out.find("\n  1   the answer is no")) << innerHelp.out;
  const struct {
    std::vector<std::string> args;
    std::string err;
  } mistakes[] = {
      {{}, "tallyvar outer: needs a SUBCOMMAND\nTry 'tallyvar outer --help'.\n"},
      {{"inner"}, "tallyvar outer inner: FILE is missing\nTry 'tallyvar outer inner --help'.\n"},
      {{"inner", "--bogus", "f"}, "tallyvar outer inner: unknown option '--bogus'\nTry 'tallyvar outer inner --help'.\n"},
      {{"inner", "f", "--value"}, "tallyvar outer inner: --value needs a value\nTry 'tallyvar outer inner --help'.\n"},
  };
  for (const auto& m : mistakes) {
    const CommandRun r = RunOuter(m.args);
    EXPECT_EQ(64, r.code) << m.err;
    EXPECT_EQ(m.err, r.err);
  }
}

TEST(RunTallyvar, VersionNamesTheSealingSettings) {
  const CommandRun version = Invoke({"--version"});
  EXPECT_EQ(0, version.code);
  EXPECT_EQ("", version.err);
  // "tallyvar VERSION (sealing settings XXXXXXXX)\n", XXXXXXXX lower-case hex.
  const std::string& out = version.out;
  const std::string marker = " (sealing settings ";
  const size_t at = out.find(marker);
  ASSERT_NE(std::string::npos, at) << out;
  EXPECT_EQ(0u, out.find("tallyvar ")) << out;
  EXPECT_EQ(std::string::npos, out.substr(9, at - 9).find_first_not_of("0123456789.")) << out;
  const std::string settings = out.substr(at + marker.size());
  ASSERT_EQ(10u, settings.size()) << out;
  EXPECT_EQ(std::string::npos, settings.substr(0, 8).find_first_not_of("0123456789abcdef")) << out;
  EXPECT_EQ(")\n", settings.substr(8)) << out;
}

}  // namespace
