#include "cli/commands.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/command_testing.h"
#include "container/klicencefile.h"

namespace {

std::string WriteFile(const std::string& name, const std::string& content) {
  const std::string path = ::testing::TempDir() + "tallyvar_cli_" + name;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

const char kPairs[] = "host.hostname=WS-01\nhost.macaddress=00-1A-2B-3C-4D-5E\nempty=\nweird=a=b\n";

TEST(RunSeal, SealedPairsReadBackInEveryMode) {
  const std::string key32 = "0123456789abcdef0123456789ABCDEF";
  for (int mode = 0; mode <= 4; ++mode) {
    for (const char* key : {static_cast<const char*>(nullptr), key32.c_str()}) {
      std::vector<std::string> options = {"--mode", std::to_string(mode)};
      if (key != nullptr) options.insert(options.end(), {"--key", key});
      std::vector<std::string> seal = {"seal"}, read = {"read"};
      seal.insert(seal.end(), options.begin(), options.end());
      read.insert(read.end(), options.begin(), options.end());
      const CommandRun sealed = Invoke(RunSeal, seal, kPairs);
      ASSERT_EQ(0, sealed.code) << "mode " << mode << ": " << sealed.err;
      EXPECT_EQ("", sealed.err);
      ASSERT_EQ('\n', sealed.out.back());
      EXPECT_EQ(sealed.out.size() - 1, sealed.out.find('\n')) << "one line";
      const CommandRun back = Invoke(RunRead, read, sealed.out);
      EXPECT_EQ(0, back.code) << "mode " << mode << ": " << back.err;
      EXPECT_EQ(kPairs, back.out) << "mode " << mode;
    }
  }
}

TEST(RunSeal, LinesAreTakenInOrderWithTheirQuirks) {
  // CRLF line ends, blank lines, a repeated name (its value replaced in place)
  // and a missing final line break.
  const CommandRun sealed = Invoke(RunSeal, {"seal"}, "b=1\r\n\r\na=2\n\nb=3\n=no name\nlast=x");
  ASSERT_EQ(0, sealed.code) << sealed.err;
  EXPECT_EQ("b=3\na=2\n=no name\nlast=x\n", Invoke(RunRead, {"read"}, sealed.out).out);
}

TEST(RunSeal, FailuresPrintOnlyTheirText) {
  const struct {
    std::vector<std::string> args;
    std::string input;
    int code;
    std::string err;
  } cases[] = {
      {{"seal"}, "", 1, "Invalid Argument\n"},
      {{"seal"}, "\n\r\n", 1, "Invalid Argument\n"},
      {{"seal"}, "a=1\nno equals sign\n", 1,
       "tallyvar seal: line 2 has no '='\nTry 'tallyvar seal --help'.\n"},
      {{"seal"}, std::string("a=1\0b\n", 6), 1,
       "tallyvar seal: line 1 holds a NUL byte\nTry 'tallyvar seal --help'.\n"},
      {{"seal", "--mode", "2", "--key", "only 31 bytes of key text......"}, "a=1\n", 1,
       "tallyvar seal: --key must hold at least 32 bytes in modes 2 and 3\n"
       "Try 'tallyvar seal --help'.\n"},
      {{"seal", "--xml"}, "a=1\n", 1,
       "tallyvar seal: unknown option '--xml'\nTry 'tallyvar seal --help'.\n"},
      {{"seal", "extra"}, "a=1\n", 1,
       "tallyvar seal: takes no operands (the text comes on standard input)\n"
       "Try 'tallyvar seal --help'.\n"},
  };
  for (const auto& c : cases) {
    const CommandRun r = Invoke(RunSeal, c.args, c.input);
    EXPECT_EQ(c.code, r.code) << c.err;
    EXPECT_EQ(c.err, r.err);
    EXPECT_EQ("", r.out) << c.err;
  }
}

TEST(RunRead, PrintsTheDocumentWithXml) {
  const CommandRun sealed = Invoke(RunSeal, {"seal"}, "a=<1>\n");
  const CommandRun xml = Invoke(RunRead, {"read", "--xml"}, "FINGERPRINT:[\r\n" + sealed.out + "]\r\n");
  EXPECT_EQ(0, xml.code);
  EXPECT_EQ(
      "<licence>\n    <keys>\n        <key name=\"a\" value=\"&lt;1&gt;\" />\n    </keys>\n"
      "</licence>\n",
      xml.out);
}

TEST(RunRead, FailuresGiveTheContainerCodeAndText) {
  std::string sealed = Invoke(RunSeal, {"seal"}, kPairs).out;
  sealed.pop_back();
  std::string changed = sealed;
  changed[sealed.size() / 2] = changed[sealed.size() / 2] == 'Y' ? 'M' : 'Y';
  KLicenceFile container("", nullptr, 1);
  char* notXml = container.Encode("<licence><keys>", nullptr);
  const std::string notXmlText = notXml;
  delete[] notXml;

  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    int code;
    const char* err;
  } cases[] = {
      {"garbage", {"read"}, "NOT A SEALED TEXT", 2, "Codec Error\n"},
      {"empty input", {"read"}, "", 2, "Codec Error\n"},
      {"one character changed", {"read"}, changed, 3, "CRC Error\n"},
      {"not a document", {"read"}, notXmlText, 7, "XML Parsing Error\n"},
      {"wrong mode", {"read", "--mode", "3"}, sealed, 2, "Codec Error\n"},
      {"text on the opening line", {"read"}, "FINGERPRINT:[" + sealed + "\n", 2,
       "Codec Error\n"},
  };
  for (const auto& c : cases) {
    const CommandRun r = Invoke(RunRead, c.args, c.input);
    EXPECT_EQ(c.code, r.code) << c.what;
    EXPECT_EQ(c.err, r.err) << c.what;
    EXPECT_EQ("", r.out) << c.what;
  }
}

TEST(RunDiff, ListsEveryKeyOnce) {
  const std::string first = WriteFile("first", Invoke(RunSeal, {"seal"}, kPairs).out);
  const std::string same = WriteFile(
      "same", "FINGERPRINT:[\r\n" + Invoke(RunSeal, {"seal"}, kPairs).out + "]\r\n");
  const std::string second = WriteFile(
      "second",
      Invoke(RunSeal, {"seal"}, "added=new\nhost.macaddress=00-1A-2B-3C-4D-5E\nhost.hostname=WS-02\n")
          .out);

  const CommandRun equal = Invoke(RunDiff, {"diff", first, same});
  EXPECT_EQ(0, equal.code) << equal.err;
  EXPECT_EQ("  host.hostname=WS-01\n  host.macaddress=00-1A-2B-3C-4D-5E\n  empty=\n  weird=a=b\n",
            equal.out);

  const CommandRun changed = Invoke(RunDiff, {"diff", first, second});
  EXPECT_EQ(1, changed.code) << changed.err;
  EXPECT_EQ(
      "~ host.hostname=WS-01 -> WS-02\n"
      "  host.macaddress=00-1A-2B-3C-4D-5E\n"
      "- empty=\n"
      "- weird=a=b\n"
      "+ added=new\n",
      changed.out);
}

TEST(RunDiff, UnreadableTextsGiveTheirCode) {
  const std::string good = WriteFile("good", Invoke(RunSeal, {"seal"}, kPairs).out);
  const std::string garbage = WriteFile("garbage", "NOT A SEALED TEXT\n");
  const std::string missing = ::testing::TempDir() + "tallyvar_cli_no_such_file";
  std::remove(missing.c_str());
  const struct {
    std::vector<std::string> args;
    int code;
    std::string err;
  } cases[] = {
      {{"diff", good, missing}, 9, missing + ": File doesn't exist\n"},
      {{"diff", garbage, good}, 2, garbage + ": Codec Error\n"},
      {{"diff", good, good, "--mode", "2"}, 2, good + ": Codec Error\n"},
      {{"diff", good}, 1, "tallyvar diff: needs two files\nTry 'tallyvar diff --help'.\n"},
      {{"diff", good, good, good}, 1, "tallyvar diff: needs two files\nTry 'tallyvar diff --help'.\n"},
      {{"diff", "--xml", good, good}, 1,
       "tallyvar diff: unknown option '--xml'\nTry 'tallyvar diff --help'.\n"},
  };
  for (const auto& c : cases) {
    const CommandRun r = Invoke(RunDiff, c.args);
    EXPECT_EQ(c.code, r.code) << c.err;
    EXPECT_EQ(c.err, r.err);
    EXPECT_EQ("", r.out) << c.err;
  }
}

TEST(Commands, HelpGoesToStandardOutput) {
  for (auto command : {RunSeal, RunRead, RunDiff}) {
    const CommandRun r = Invoke(command, {"x", "--help"}, "not read");
    EXPECT_EQ(0, r.code);
    EXPECT_EQ(0u, r.out.find("Usage: tallyvar "));
    EXPECT_EQ("", r.err);
  }
}

}  // namespace
