#include "cli/dispatch.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/testing/command_testing.h"

namespace {

TEST(RunTallyvar, DispatchesToTheSubcommands) {
  const CommandRun sealed = Invoke(RunTallyvar, {"tallyvar", "seal", "--mode", "0"}, "a=1\n");
  ASSERT_EQ(0, sealed.code) << sealed.err;
  const CommandRun read = Invoke(RunTallyvar, {"tallyvar", "read", "--mode=0"}, sealed.out);
  EXPECT_EQ(0, read.code) << read.err;
  EXPECT_EQ("a=1\n", read.out);
  EXPECT_EQ(1, Invoke(RunTallyvar, {"tallyvar", "diff"}).code);
}

TEST(RunTallyvar, HelpAndMistakes) {
  const CommandRun help = Invoke(RunTallyvar, {"tallyvar", "--help"});
  EXPECT_EQ(0, help.code);
  for (const char* name : {"seal", "read", "diff"})
    EXPECT_NE(std::string::npos, help.out.find(std::string("  ") + name)) << name;
  EXPECT_EQ("", help.err);

  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"tallyvar", "--bogus"}, "tallyvar: unknown option '--bogus'\nTry 'tallyvar --help'.\n"},
      {{"tallyvar", "frobnicate"}, "tallyvar: unknown subcommand 'frobnicate'\nTry 'tallyvar --help'.\n"},
      {{"tallyvar", "SEAL"}, "tallyvar: unknown subcommand 'SEAL'\nTry 'tallyvar --help'.\n"},
  };
  for (const auto& c : cases) {
    const CommandRun r = Invoke(RunTallyvar, c.args);
    EXPECT_EQ(1, r.code);
    EXPECT_EQ(c.err, r.err);
    EXPECT_EQ("", r.out);
  }
  const CommandRun bare = Invoke(RunTallyvar, {"tallyvar"});
  EXPECT_EQ(1, bare.code);
  EXPECT_EQ(0u, bare.err.find("Usage: tallyvar"));
  EXPECT_EQ("", bare.out);
}

TEST(RunTallyvar, VersionNamesTheSealingSettings) {
  const CommandRun version = Invoke(RunTallyvar, {"tallyvar", "--version"});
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
