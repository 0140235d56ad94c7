#include "cli/dispatch.h"

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/commands.h"

namespace {

struct Result {
  int code;
  std::string out;
  std::string err;
};

Result Invoke(std::vector<std::string> args, const std::string& input = "") {
  args.insert(args.begin(), "tallyvar");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(&a[0]);
  std::istringstream in(input);
  std::ostringstream out, err;
  CommandIo io{in, out, err};
  const int code = RunTallyvar(static_cast<int>(argv.size()), argv.data(), io);
  return {code, out.str(), err.str()};
}

TEST(RunTallyvar, DispatchesToTheSubcommands) {
  const Result sealed = Invoke({"seal", "--mode", "0"}, "a=1\n");
  ASSERT_EQ(0, sealed.code) << sealed.err;
  const Result read = Invoke({"read", "--mode=0"}, sealed.out);
  EXPECT_EQ(0, read.code) << read.err;
  EXPECT_EQ("a=1\n", read.out);
  EXPECT_EQ(1, Invoke({"diff"}).code);
}

TEST(RunTallyvar, HelpAndMistakes) {
  const Result help = Invoke({"--help"});
  EXPECT_EQ(0, help.code);
  for (const char* name : {"seal", "read", "diff"})
    EXPECT_NE(std::string::npos, help.out.find(std::string("  ") + name)) << name;
  EXPECT_EQ("", help.err);

  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--bogus"}, "tallyvar: unknown option '--bogus'\nTry 'tallyvar --help'.\n"},
      {{"frobnicate"}, "tallyvar: unknown subcommand 'frobnicate'\nTry 'tallyvar --help'.\n"},
      {{"SEAL"}, "tallyvar: unknown subcommand 'SEAL'\nTry 'tallyvar --help'.\n"},
  };
  for (const auto& c : cases) {
    const Result r = Invoke(c.args);
    EXPECT_EQ(1, r.code);
    EXPECT_EQ(c.err, r.err);
    EXPECT_EQ("", r.out);
  }
  const Result bare = Invoke({});
  EXPECT_EQ(1, bare.code);
  EXPECT_EQ(0u, bare.err.find("Usage: tallyvar"));
  EXPECT_EQ("", bare.out);
}

TEST(RunTallyvar, VersionNamesTheSealingSettings) {
  const Result version = Invoke({"--version"});
  EXPECT_EQ(0, version.code);
  EXPECT_TRUE(std::regex_match(version.out,
                               std::regex("tallyvar [0-9]+\\.[0-9]+\\.[0-9]+ \\(sealing settings [0-9a-f]{8}\\)\n")))
      << version.out;
  EXPECT_EQ("", version.err);
}

}  // namespace
