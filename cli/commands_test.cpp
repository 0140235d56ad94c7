#include "cli/commands.h"

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cli/sealedinput.h"
#include "cli/testing/command_testing.h"
#include "container/klicencefile.h"

namespace {

// The sealed text (mode 1, default key) of an inner document as given,
// sealed by the container's own pipeline so that only the document varies.
std::string SealedInner(const std::string& inner) {
  KLicenceFile sealer("", nullptr, 1);
  char* text = sealer.Encode(inner.c_str(), nullptr);
  std::string sealed = text != nullptr ? text : "";
  delete[] text;
  return sealed;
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

// A value holding " -> " must not shift where a changed line splits into its
// old and new value: the two pairs below printed the same line before.
TEST(RunDiff, ChangedLineSplitsOneWayOnly) {
  const struct {
    const char* before;
    const char* after;
    const char* line;
  } cases[] = {
      {"a -> b", "c", "~ k=a -\\x3E b -> c\n"},
      {"a", "b -> c", "~ k=a -> b -\\x3E c\n"},
      {">", "=>", "~ k=\\x3E -> =\\x3E\n"},
  };
  for (const auto& c : cases) {
    const std::string first = WriteFile("split1", SealedKeys({{"k", c.before}}));
    const std::string second = WriteFile("split2", SealedKeys({{"k", c.after}}));
    const CommandRun r = Invoke(RunDiff, {"diff", first, second});
    EXPECT_EQ(1, r.code) << c.before << " / " << c.after << ": " << r.err;
    EXPECT_EQ(c.line, r.out) << c.before << " / " << c.after;
  }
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

// What a value holds cannot make a second line, reach the terminal or blur
// where a name ends, in any output form; and the escaped lines seal back to
// the same keys.
TEST(RunRead, TextsCannotForgeLines) {
  const std::string sealed = SealedKeys({{"host.hostname", "WS-01\nhost.macaddress=66-66-66-66-66-66"},
                                         {"ctl", std::string("\x1b[2J\r\x7f\x9b", 7)},
                                         {"a=b", "back\\slash"},
                                         {"latin", "\xe9t\xe9"}});
  const CommandRun read = Invoke(RunRead, {"read"}, sealed);
  ASSERT_EQ(0, read.code) << read.err;
  EXPECT_EQ(
      "host.hostname=WS-01\\x0Ahost.macaddress=66-66-66-66-66-66\n"
      "ctl=\\x1B[2J\\x0D\\x7F\\x9B\n"
      "a\\x3Db=back\\\\slash\n"
      "latin=\xe9t\xe9\n",
      read.out);

  const CommandRun resealed = Invoke(RunSeal, {"seal"}, read.out);
  ASSERT_EQ(0, resealed.code) << resealed.err;
  EXPECT_EQ(sealed + "\n", resealed.out);

  const CommandRun json = Invoke(RunRead, {"read", "--json"}, sealed);
  ASSERT_EQ(0, json.code) << json.err;
  EXPECT_EQ(
      "{\"host.hostname\":\"WS-01\\nhost.macaddress=66-66-66-66-66-66\","
      "\"ctl\":\"\\u001b[2J\\r\\u007f\\u009b\",\"a=b\":\"back\\\\slash\","
      "\"latin\":\"\\u00e9t\\u00e9\"}\n",
      json.out);
}

TEST(RunSeal, InvalidEscapesAreUsageErrors) {
  const struct {
    std::string input;
    std::string err;
  } cases[] = {
      {"a=1\nb=c:\\temp\n", "line 2 has an invalid escape (use \\\\ or \\xHH)"},
      {"a\\x3=1\n", "line 1 has an invalid escape (use \\\\ or \\xHH)"},
      {"a=\\x00\n", "line 1 holds a NUL byte"},
  };
  for (const auto& c : cases) {
    const CommandRun r = Invoke(RunSeal, {"seal"}, c.input);
    EXPECT_EQ(1, r.code) << c.input;
    EXPECT_EQ("tallyvar seal: " + c.err + "\nTry 'tallyvar seal --help'.\n", r.err);
    EXPECT_EQ("", r.out);
  }
  const CommandRun escaped = Invoke(RunSeal, {"seal"}, "n\\x3Dx=v\\\\\\x09\n");
  EXPECT_EQ(SealedKeys({{"n=x", "v\\\t"}}) + "\n", escaped.out);
}

// Every output form, diff and batch reading accept and refuse the same
// texts with the same code.
TEST(RunRead, EveryFormGivesTheSameCode) {
  const std::string good = SealedKeys({{"a", "1"}});
  const std::string keyLine = "        <key name=\"a\" value=\"1\" />\n";
  const std::string head = "<licence>\n    <keys>\n", tail = "    </keys>\n</licence>\n";
  std::string corrupt = good;
  corrupt[corrupt.size() / 2] = corrupt[corrupt.size() / 2] == 'Y' ? 'M' : 'Y';
  const struct {
    const char* what;
    std::string text;
    int code;
  } cases[] = {
      {"sealed keys", good, 0},
      {"garbage", "NOT A SEALED TEXT", 2},
      {"a character changed", corrupt, 3},
      {"second keys element", SealedInner(head + keyLine + "    </keys>\n    <keys>\n" +
                                          "        <key name=\"b\" value=\"2\" />\n" + tail), 7},
      {"second root", SealedInner(head + keyLine + tail + "<licence />\n"), 7},
      {"duplicate name", SealedInner(head + keyLine + keyLine + tail), 7},
      {"NUL reference", SealedInner(head + "        <key name=\"a\" value=\"x&#0;y\" />\n" + tail), 7},
      {"compact document", SealedInner("<licence><keys><key name=\"a\" value=\"1\"/></keys></licence>"), 7},
      {"end tags before start tags", SealedInner([] {
         std::string nested;
         for (int i = 0; i < 50000; ++i) nested += "</a>";
         for (int i = 0; i < 50000; ++i) nested += "<a>";
         return nested;
       }()), 7},
      {"50,000 attributes", SealedInner([&] {
         std::string key = "        <key name=\"a\"";
         for (int i = 0; i < 50000; ++i) key += " a" + std::to_string(i) + "=\"\"";
         return head + key + " />\n" + tail;
       }()), 7},
  };
  const std::string other = WriteFile("other", good);
  for (const auto& c : cases) {
    const std::string file = WriteFile("case", c.text);
    const CommandRun runs[] = {
        Invoke(RunRead, {"read"}, c.text),
        Invoke(RunRead, {"read", "--xml"}, c.text),
        Invoke(RunRead, {"read", "--json"}, c.text),
        Invoke(RunDiff, {"diff", file, other}),
        Invoke(RunDiff, {"diff", other, file}),
    };
    for (const CommandRun& r : runs) {
      EXPECT_EQ(c.code, r.code) << c.what << ": " << r.err;
      if (c.code != 0) {
        EXPECT_EQ("", r.out) << c.what;
      }
    }
    const CommandRun each = Invoke(RunRead, {"read", "--each", "--json"}, c.text + "\n");
    const std::string expected =
        c.code == 0 ? "{\"line\":1,\"keys\":{\"a\":\"1\"}}\n"
                    : "{\"line\":1,\"code\":" + std::to_string(c.code) + ",\"error\":\"" +
                          LicenceCodeText(c.code) + "\"}\n";
    EXPECT_EQ(expected, each.out) << c.what;
    EXPECT_EQ(c.code == 0 ? 0 : 10, each.code) << c.what;
  }
}

TEST(RunRead, EachReadsOneTextPerLine) {
  const std::string first = SealedKeys({{"host.hostname", "WS-01"}, {"n", "x\ny"}});
  const std::string second = SealedKeys({{"host.hostname", "WS-02"}});
  const std::string input = "FINGERPRINT:[\r\n" + first + "\r\n]\r\n\n  \nNOT A TEXT\n" +
                            std::string(kMaxInputBytes + 1, 'A') + "\n" + second;
  const CommandRun plain = Invoke(RunRead, {"read", "--each"}, input);
  EXPECT_EQ(10, plain.code);
  EXPECT_EQ(
      "text 2\nhost.hostname=WS-01\nn=x\\x0Ay\n"
      "text 6: error 2 Codec Error\n"
      "text 7: error 2 Codec Error\n"
      "text 8\nhost.hostname=WS-02\n",
      plain.out);
  EXPECT_EQ("tallyvar read: 2 of 4 texts could not be read\n", plain.err);

  const CommandRun json = Invoke(RunRead, {"read", "--json", "--each"}, first + "\n" + second + "\n");
  EXPECT_EQ(0, json.code) << json.err;
  EXPECT_EQ(
      "{\"line\":1,\"keys\":{\"host.hostname\":\"WS-01\",\"n\":\"x\\ny\"}}\n"
      "{\"line\":2,\"keys\":{\"host.hostname\":\"WS-02\"}}\n",
      json.out);
  EXPECT_EQ("", json.err);

  const CommandRun none = Invoke(RunRead, {"read", "--each"}, "\n]\n");
  EXPECT_EQ(0, none.code);
  EXPECT_EQ("", none.out);
  const CommandRun both = Invoke(RunRead, {"read", "--each", "--xml"}, first);
  EXPECT_EQ(1, both.code);
  EXPECT_EQ("", both.out);
}

// A stream whose every write fails, like a full disk.
class FullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(Commands, WriteErrorsEndWithTheirCode) {
  const std::string sealed = SealedKeys({{"a", "1"}});
  const std::string file = WriteFile("written", sealed);
  const struct {
    int (*command)(int, char**, CommandIo&);
    std::vector<std::string> args;
    std::string input;
  } cases[] = {
      {RunSeal, {"seal"}, "a=1\n"},
      {RunRead, {"read"}, sealed},
      {RunRead, {"read", "--json"}, sealed},
      {RunRead, {"read", "--each"}, sealed + "\n" + sealed + "\n"},
      {RunDiff, {"diff", file, file}, ""},
      {RunRead, {"read", "--help"}, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(&a[0]);
    std::istringstream in(c.input);
    FullBuffer full;
    std::ostream out(&full);
    std::ostringstream err;
    CommandIo io{in, out, err};
    EXPECT_EQ(kExitWriteError, c.command(static_cast<int>(argv.size()), argv.data(), io)) << c.args[0];
    EXPECT_EQ("tallyvar " + c.args[0] + ": the output could not be written\n", err.str());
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
