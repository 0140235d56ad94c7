#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cli/testing/command_testing.h"

namespace {

CommandRun Validate(std::vector<std::string> args) {
  args.insert(args.begin(), "validate");
  return Invoke(std::move(args));
}

TEST(ValidateCommand, AnswersTheEdgeCasesByExitCode) {
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  const Case cases[] = {
      {{"192.168.1.10"}, 0},
      {{"192.168.1.10", "--classes", "AB"}, 1},
      {{"127.0.0.1"}, 1},
      {{"127.0.0.1", "--loopback"}, 0},
      {{"127.0.0.1", "--loopback", "--classes=BC"}, 1},
      {{"10.0.0.0"}, 0},
      {{"10.0.0.255", "--strict"}, 1},
      {{"0.1.2.3", "--classes", "ABCDE", "--high-reserved", "--loopback"}, 1},
      {{"1.2.3"}, 1},
      {{"1.2.3.4.5"}, 1},
      {{"1..2.3"}, 1},
      {{"1.2.3.1234"}, 1},
      {{"1.2.3.a"}, 1},
      {{"999.1.1.1"}, 1},
      {{"999.1.1.1", "--strict"}, 1},
      {{"250.1.1.1"}, 1},
      {{"250.1.1.1", "--high-reserved"}, 0},
      {{"230.1.1.1", "--classes", "d"}, 0},
      {{"255.255.255.0", "--mask", "--strict", "--classes", "C"}, 0},
      {{"255.255.255.128", "--mask", "--strict", "--classes", "C"}, 1},
      {{"255.255.255.128", "--mask", "--classes", "C"}, 0},
      {{"255.255.255.129", "--mask", "--classes", "C"}, 1},
      {{"255.255.0.0", "--mask", "--classes", "A"}, 1},
      {{"255.255.0.0", "--mask", "--classes", "B"}, 0},
      {{"255.0.255.0", "--mask"}, 1},
      {{"255.255.255.2", "--mask"}, 1},
      {{"--", "10.1.1.1"}, 0},
      // 248-255 are reserved; the limited broadcast is never a host.
      {{"252.1.1.1"}, 1},
      {{"252.1.1.1", "--classes", "ABCDE"}, 1},
      {{"252.1.1.1", "--high-reserved"}, 0},
      {{"255.255.255.255"}, 1},
      {{"255.255.255.255", "--high-reserved", "--classes", "ABCDE"}, 1},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    const CommandRun r = Validate(c.args);
    EXPECT_EQ(c.code, r.code) << line << r.err;
    EXPECT_EQ("", r.out) << line;
  }
}

TEST(ValidateCommand, NormalizesFirstAndPrintsTheResult) {
  struct Case {
    const char* text;
    int code;
    const char* out;
  };
  const Case cases[] = {
      {"010.001.000.1", 0, "10.1.0.1\n"},
      {"007.1.2.3", 0, "7.1.2.3\n"},
      {"0.0.0.0", 1, "0.0.0.0\n"},
      // Not a dotted quad: nothing of it is printed.
      {"010.1.1.1\x1b[2J", 1, ""},
  };
  for (const Case& c : cases) {
    const CommandRun r = Validate({c.text, "--normalize"});
    EXPECT_EQ(c.code, r.code) << c.text;
    EXPECT_EQ(c.out, r.out) << c.text;
  }
  // Without normalizing, 010 is octal 8: still class A, so valid.
  EXPECT_EQ(0, Validate({"010.1.1.1"}).code);
  EXPECT_EQ(1, Validate({"010.1.1.1", "--classes", "B"}).code);
}

TEST(ValidateCommand, RefusesBadUsage) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "TEXT is missing"},
      {{"1.2.3.4", "5.6.7.8"}, "unexpected operand '5.6.7.8'"},
      {{"1.2.3.4", "--classes"}, "--classes needs a value"},
      {{"1.2.3.4", "--classes", "ABX"}, "--classes takes letters from ABCDE"},
      {{"1.2.3.4", "--classes="}, "--classes needs a value"},
      {{"1.2.3.4", "--bogus"}, "unknown option '--bogus'"},
  };
  for (const auto& c : cases) {
    const CommandRun r = Validate(c.args);
    EXPECT_EQ(64, r.code) << c.message;
    EXPECT_EQ(std::string("tallyvar validate: ") + c.message + "\nTry 'tallyvar validate --help'.\n", r.err);
    EXPECT_EQ("", r.out);
  }
  const CommandRun help = Validate({"--help"});
  EXPECT_EQ(0, help.code);
  for (const char* word : {"--normalize", "248-255", "255.255.255.255"})
    EXPECT_NE(std::string::npos, help.out.find(word)) << word;
}

}  // namespace
