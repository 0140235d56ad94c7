#include "cli/dispatch.h"

#include <algorithm>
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
  // The overview lists each top-level row, with its summary, or names it as
  // one of the Windows build.
  for (const Subcommand& subcommand : Subcommands()) {
    const std::string name = subcommand.name;
    if (name.find(' ') != std::string::npos) continue;
    if (subcommand.declare != nullptr) {
      EXPECT_NE(std::string::npos, help.out.find("  " + name + "  ")) << name;
    } else {
      const size_t line = help.out.find("In the Windows build (tallyvar.exe) only: ");
      ASSERT_NE(std::string::npos, line);
      EXPECT_NE(std::string::npos, help.out.substr(line, help.out.find('\n', line) - line).find(name)) << name;
    }
  }
  EXPECT_NE(std::string::npos, help.out.find("  64  usage error"));
  EXPECT_EQ("", help.err);
  EXPECT_EQ(help.out, Invoke({"-h"}).out);
  EXPECT_EQ(help.out, Invoke({"help"}).out);
  EXPECT_EQ(Invoke({"--version"}).out, Invoke({"-V"}).out);
  // help SUBCOMMAND [NESTED] is that command's --help.
  for (const std::vector<std::string>& asked : {std::vector<std::string>{"read"}, {"licence"}, {"licence", "verify"}}) {
    std::vector<std::string> args = {"help"};
    args.insert(args.end(), asked.begin(), asked.end());
    const CommandRun viaHelp = Invoke(args);
    args.erase(args.begin());
    args.push_back("--help");
    EXPECT_EQ(0, viaHelp.code) << args[0];
    EXPECT_EQ(Invoke(args).out, viaHelp.out) << args[0];
  }

  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--bogus"}, "tallyvar: unknown option '--bogus'\nTry 'tallyvar --help'.\n"},
      {{"frobnicate"}, "tallyvar: unknown subcommand 'frobnicate'\nTry 'tallyvar --help'.\n"},
      {{"\x1b[2J"}, "tallyvar: unknown subcommand '\\x1B[2J'\nTry 'tallyvar --help'.\n"},
      // A mistyped subcommand: the nearest one, by at most two edits.
      {{"SEAL"}, "tallyvar: unknown subcommand 'SEAL'\nDid you mean 'seal'?\nTry 'tallyvar --help'.\n"},
      {{"license"}, "tallyvar: unknown subcommand 'license'\nDid you mean 'licence'?\nTry 'tallyvar --help'.\n"},
      {{"mach"}, "tallyvar: unknown subcommand 'mach'\nDid you mean 'match'?\nTry 'tallyvar --help'.\n"},
      {{"rd"}, "tallyvar: unknown subcommand 'rd'\nTry 'tallyvar --help'.\n"},
      {{"licence verify"}, "tallyvar: unknown subcommand 'licence verify'\nTry 'tallyvar --help'.\n"},
      {{"help", "frobnicate"}, "tallyvar: unknown subcommand 'frobnicate'\nTry 'tallyvar --help'.\n"},
      {{"help", "--json"}, "tallyvar help: names a subcommand, not '--json'\nTry 'tallyvar --help'.\n"},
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
    // "licence verify" is typed as two words.
    std::vector<std::string> words;
    for (size_t at = 0; at <= name.size();) {
      const size_t end = std::min(name.find(' ', at), name.size());
      words.push_back(name.substr(at, end - at));
      at = end + 1;
    }
    const auto with = [&words](std::vector<std::string> more) {
      more.insert(more.begin(), words.begin(), words.end());
      return more;
    };
    if (subcommand.declare == nullptr) {
      // A subcommand of the Windows build, here: it says so, whatever follows.
      for (const std::vector<std::string>& args :
           {with({}), with({"--help"}), std::vector<std::string>{"help", name}}) {
        const CommandRun r = Invoke(args);
        EXPECT_EQ(64, r.code);
        EXPECT_EQ("tallyvar " + name + ": Windows build only (tallyvar.exe)\n", r.err);
        EXPECT_EQ("", r.out);
      }
      continue;
    }
    for (const char* flag : {"-h", "--help"}) {
      const CommandRun help = Invoke(with({flag}), "not read");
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
      // It ends with an example or two of the command itself.
      const size_t examples = help.out.find("\nExample", codes);
      ASSERT_NE(std::string::npos, examples);
      EXPECT_NE(std::string::npos, help.out.find("tallyvar " + name, examples)) << help.out.substr(examples);
      for (int code : {kExitOk, kExitWriteError, kExitUsage}) {
        std::string line = "\n  " + std::to_string(code);
        line.resize(7, ' ');
        EXPECT_NE(std::string::npos, help.out.find(line, codes)) << code;
      }
    }
    for (const char* option : {"--no-such-option", "-x", "--no-such-option=1"}) {
      const CommandRun unknown = Invoke(with({option}), "");
      EXPECT_EQ(64, unknown.code);
      EXPECT_EQ("tallyvar " + name + ": unknown option '" + option + "'\nTry 'tallyvar " + name + " --help'.\n",
                unknown.err);
      EXPECT_EQ("", unknown.out);
    }
    // --help among operands is a usage error, so that a file named
    // "--help" cannot end a comparison with 0.
    const CommandRun among = Invoke(with({"operand", "--help"}));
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
      // Without --json among the options, a usage error prints nothing on the
      // output, whatever follows "--".
      {{"--max-age", "1", "--now=", "--", file, file}, 64, "--now needs a value"},
      {{"--max-age", "1", "--now", "", file, file}, 64, "--now needs a value"},
      {{"--require=", file, file}, 64, "--require needs a value"},
      // Echoed values are escaped: no control byte reaches the terminal.
      {{"--require", "\x1b[31m", file, file}, 64,
       "--require takes hostname, productkey or macaddress, not '\\x1B[31m'"},
      {{"--max-age", "1", "--now", "\x1b]0;x\a", file, file}, 64,
       "--now needs a date, YYYY-MM-DD or yyyymmdd-hhmmss (UTC), not '\\x1B]0;x\\x07'"},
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
      EXPECT_EQ("", r.out) << line;
    }
  }
  // With --json among the options, a usage error is one object on the
  // output too, whether the layer or the command's own action finds it.
  for (const auto& c : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"match", "--json", "--now=", file, file}, "--now needs a value"},
           {{"match", "--json", "--now", "20270301-120000", file, file}, "--now goes with --max-age"}}) {
    const CommandRun r = Invoke(c.first);
    EXPECT_EQ(64, r.code) << c.second;
    EXPECT_EQ("{\"status\":\"usage\",\"code\":64,\"error\":\"" + c.second + "\"}\n", r.out);
  }
}

// A subcommand with subcommands of its own, "tallyvar outer inner ...", rows
// of a table as the licence subcommands are: "outer inner" nests under
// "outer", "outer middle deep" two levels down, and "outerwise" not at all.
void DeclareOuter(CommandDeclaration& command) { command.Summary("a subcommand with subcommands"); }

void DeclareInner(CommandDeclaration& command) {
  struct Options {
    std::string value, file;
  };
  auto options = std::make_shared<Options>();
  command.Summary("the nested one");
  command.Option("--value", &options->value, "V", "a value");
  command.Operand("FILE", &options->file, "a file");
  command.ExitCodes({kExitNo});
  command.Runs([options](CommandContext& context) {
    return context.Finish(context.Name() + ": " + options->value + " " + options->file + "\n");
  });
}

void DeclareMiddle(CommandDeclaration& command) { command.Summary("a level between"); }

void DeclareDeep(CommandDeclaration& command) {
  command.Summary("two levels down");
  command.Runs([](CommandContext& context) { return context.Finish(context.Name() + "\n"); });
}

void DeclareOuterwise(CommandDeclaration& command) { command.Summary("not nested"); }

const std::vector<Subcommand> kNestingTable = {
    {"outer", DeclareOuter},
    {"outer inner", DeclareInner},
    {"outer middle", DeclareMiddle},
    {"outer middle deep", DeclareDeep},
    {"outer absent", nullptr},
    {"outerwise", DeclareOuterwise},
};

CommandRun RunOuter(std::vector<std::string> args) {
  std::istringstream in;
  std::ostringstream out, err;
  CommandIo io{in, out, err};
  const int code = RunSubcommand(kNestingTable, "outer", args, io);
  return {code, out.str(), err.str()};
}

TEST(RunSubcommand, NestedSubcommands) {
  EXPECT_EQ("outer inner: 1 f\n", RunOuter({"inner", "--value", "1", "f"}).out);
  EXPECT_EQ("outer inner: --v -x\n", RunOuter({"inner", "--value=--v", "--", "-x"}).out);
  const CommandRun help = RunOuter({"--help"});
  EXPECT_EQ(0, help.code);
  EXPECT_EQ(0u, help.out.find("Usage: tallyvar outer SUBCOMMAND [OPTIONS]\n")) << help.out;
  EXPECT_NE(std::string::npos, help.out.find("\n  inner   the nested one\n")) << help.out;
  EXPECT_EQ(std::string::npos, help.out.find("outerwise")) << help.out;
  EXPECT_EQ(std::string::npos, help.out.find("absent")) << help.out;
  EXPECT_EQ("outer middle deep\n", RunOuter({"middle", "deep"}).out);
  EXPECT_EQ((std::vector<std::string>{"--value", "-h", "--help"}), OptionsOf(kNestingTable, "outer inner"));
  EXPECT_EQ("two levels down", SummaryOf(kNestingTable, "outer middle deep"));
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
