#include "cli/options.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Parsed {
  bool ok;
  CommandOptions options;
  std::string error;
};

Parsed Parse(std::vector<std::string> args, OptionSet set = kReadOptions) {
  args.insert(args.begin(), "read");
  static std::vector<std::string> keep;  // argv texts must outlive the options
  keep = args;
  std::vector<char*> argv;
  for (auto& a : keep) argv.push_back(&a[0]);
  Parsed p;
  p.ok = ParseOptions(static_cast<int>(argv.size()), argv.data(), set, &p.options, &p.error);
  return p;
}

TEST(ParseOptions, ReadsEveryForm) {
  Parsed p = Parse({"--mode", "3", "--key=k e y", "--xml", "a", "--", "--mode"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(3, p.options.mode);
  EXPECT_STREQ("k e y", p.options.keyText);
  EXPECT_TRUE(p.options.xml);
  EXPECT_FALSE(p.options.help);
  ASSERT_EQ(2u, p.options.operands.size());
  EXPECT_STREQ("a", p.options.operands[0]);
  EXPECT_STREQ("--mode", p.options.operands[1]);

  p = Parse({});
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(1, p.options.mode);
  EXPECT_EQ(nullptr, p.options.keyText);
  p = Parse({"--mode=-2", "--key", "", "-h", "-"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(-2, p.options.mode);
  EXPECT_STREQ("", p.options.keyText);
  EXPECT_TRUE(p.options.help);
  EXPECT_EQ(1u, p.options.operands.size());
}

TEST(ParseOptions, RefusesWhatItCannotRead) {
  const struct {
    std::vector<std::string> args;
    OptionSet set;
    const char* message;
  } cases[] = {
      {{"--bogus"}, kReadOptions, "unknown option '--bogus'"},
      {{"--xml"}, kSealOptions, "unknown option '--xml'"},
      {{"--modes=1"}, kReadOptions, "unknown option '--modes=1'"},
      {{"--mode"}, kReadOptions, "--mode needs a value"},
      {{"--key"}, kReadOptions, "--key needs a value"},
      {{"--mode", "x"}, kReadOptions, "--mode needs a whole number, not 'x'"},
      {{"--mode", ""}, kReadOptions, "--mode needs a whole number, not ''"},
      {{"--mode", "1x"}, kReadOptions, "--mode needs a whole number, not '1x'"},
      {{"--mode", " 1"}, kReadOptions, "--mode needs a whole number, not ' 1'"},
      {{"--mode", "-"}, kReadOptions, "--mode needs a whole number, not '-'"},
      {{"--mode", "2147483648"}, kReadOptions, "--mode needs a whole number, not '2147483648'"},
  };
  for (const auto& c : cases) {
    const Parsed p = Parse(c.args, c.set);
    EXPECT_FALSE(p.ok) << c.message;
    EXPECT_EQ(c.message, p.error);
  }
  EXPECT_TRUE(Parse({"--mode", "-2147483648"}).ok);
}

TEST(CheckKeyText, AesModesNeed32Bytes) {
  const std::string k31(31, 'k'), k32(32, 'k');
  const struct {
    int mode;
    const char* key;
    bool ok;
  } cases[] = {{2, k31.c_str(), false}, {3, "", false},          {2, k32.c_str(), true},
               {3, nullptr, true},      {1, "short", true},      {0, "", true},
               {4, "x", true}};
  for (const auto& c : cases) {
    CommandOptions options;
    options.mode = c.mode;
    options.keyText = c.key;
    std::string error;
    EXPECT_EQ(c.ok, CheckKeyText(options, &error)) << "mode " << c.mode;
    EXPECT_EQ(c.ok, error.empty());
  }
}

}  // namespace
