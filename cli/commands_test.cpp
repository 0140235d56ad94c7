#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cli/keyoutput.h"
#include "cli/lineescape.h"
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
      const CommandRun sealed = Invoke(seal, kPairs);
      ASSERT_EQ(0, sealed.code) << "mode " << mode << ": " << sealed.err;
      EXPECT_EQ("", sealed.err);
      ASSERT_EQ('\n', sealed.out.back());
      EXPECT_EQ(sealed.out.size() - 1, sealed.out.find('\n')) << "one line";
      const CommandRun back = Invoke(read, sealed.out);
      EXPECT_EQ(0, back.code) << "mode " << mode << ": " << back.err;
      EXPECT_EQ(kPairs, back.out) << "mode " << mode;
    }
  }
}

TEST(RunSeal, LinesAreTakenInOrderWithTheirQuirks) {
  // CRLF line ends, blank lines, a repeated name (its value replaced in place)
  // and a missing final line break.
  const CommandRun sealed = Invoke({"seal"}, "b=1\r\n\r\na=2\n\nb=3\n=no name\nlast=x");
  ASSERT_EQ(0, sealed.code) << sealed.err;
  EXPECT_EQ("b=3\na=2\n=no name\nlast=x\n", Invoke({"read"}, sealed.out).out);
}

TEST(RunSeal, FailuresPrintOnlyTheirText) {
  const struct {
    std::vector<std::string> args;
    std::string input;
    int code;
    std::string err;
  } cases[] = {
      {{"seal"}, "", 12, "tallyvar seal: standard input holds no name=value line\n"},
      {{"seal"}, "\n\r\n", 12, "tallyvar seal: standard input holds no name=value line\n"},
      {{"seal"}, "a=1\nno equals sign\n", 12, "tallyvar seal: line 2 has no '='\n"},
      {{"seal"}, std::string("a=1\0b\n", 6), 12, "tallyvar seal: line 1 holds a NUL byte\n"},
      {{"seal", "--mode", "2", "--key", "only 31 bytes of key text......"}, "a=1\n", 64,
       "tallyvar seal: --key must hold at least 32 bytes in modes 2 and 3\n"
       "Try 'tallyvar seal --help'.\n"},
      {{"seal", "--xml"}, "a=1\n", 64,
       "tallyvar seal: unknown option '--xml'\nTry 'tallyvar seal --help'.\n"},
      {{"seal", "extra"}, "a=1\n", 64,
       "tallyvar seal: unexpected operand 'extra'\nTry 'tallyvar seal --help'.\n"},
  };
  for (const auto& c : cases) {
    const CommandRun r = Invoke(c.args, c.input);
    EXPECT_EQ(c.code, r.code) << c.err;
    EXPECT_EQ(c.err, r.err);
    EXPECT_EQ("", r.out) << c.err;
  }
}

TEST(RunRead, PrintsTheDocumentWithXml) {
  const CommandRun sealed = Invoke({"seal"}, "a=<1>\n");
  const CommandRun xml = Invoke({"read", "--xml"}, "FINGERPRINT:[\r\n" + sealed.out + "]\r\n");
  EXPECT_EQ(0, xml.code);
  EXPECT_EQ(
      "<licence>\n    <keys>\n        <key name=\"a\" value=\"&lt;1&gt;\" />\n    </keys>\n"
      "</licence>\n",
      xml.out);
}

// The document as sealed reaches the terminal as printable ASCII: the C1
// controls (which some terminals act on) and every other byte from 0x7F up
// are character references of the same number.
TEST(RunRead, XmlHoldsNoByteAboveAscii) {
  const std::string sealed = SealedKeys({{"c1", "\x1b[2J\x9b" "2J\x7f"}, {"latin", "\xc3\xa9\xc2\xa0"}});
  const CommandRun xml = Invoke({"read", "--xml"}, sealed);
  EXPECT_EQ(0, xml.code) << xml.err;
  EXPECT_EQ(
      "<licence>\n    <keys>\n"
      "        <key name=\"c1\" value=\"&#x1B;[2J&#x9B;2J&#x7F;\" />\n"
      "        <key name=\"latin\" value=\"&#xC3;&#xA9;&#xC2;&#xA0;\" />\n"
      "    </keys>\n</licence>\n",
      xml.out);
}

// What customers send: the window's lines saved by Notepad as "Unicode"
// (UTF-16LE with its byte-order mark) or as UTF-8 with a byte-order mark,
// read by every subcommand's one reading path.
TEST(RunRead, ReadsTheEncodingsEditorsSave) {
  const std::string sealed = SealedKeys({{"host.hostname", "WS-01"}});
  const std::string window = "FINGERPRINT:[\r\n" + sealed + "\r\n]\r\n";
  std::string utf16 = "\xFF\xFE";
  for (const char c : window) utf16 += std::string(1, c) + '\0';
  std::string broken = utf16;
  broken[utf16.size() / 2 & ~size_t{1}] = '\xE9';  // a character no sealed text holds
  const struct {
    const char* what;
    std::string input;
    int code;
  } cases[] = {
      {"UTF-16LE", utf16, 0},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + window, 0},
      {"UTF-16LE with a character outside ASCII", broken, 2},
      {"UTF-16LE, odd length", utf16 + "A", 2},
  };
  const std::string other = WriteFile("encoding_other", sealed);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CommandRun read = Invoke({"read"}, c.input);
    const CommandRun diff = Invoke({"diff", WriteFile("encoding", c.input), other});
    if (c.code == 0) {
      EXPECT_EQ(0, read.code) << read.err;
      EXPECT_EQ("host.hostname=WS-01\n", read.out);
      EXPECT_EQ(0, diff.code) << diff.err;
    } else {
      EXPECT_EQ(c.code, read.code);
      EXPECT_EQ(c.code, diff.code);
    }
    const CommandRun each = Invoke({"read", "--each"}, c.input);
    EXPECT_EQ(c.code == 0 ? 0 : 10, each.code) << each.out;
  }
}

// seal refuses an input larger than a sealed document can hold as soon as it
// passes that size, saying so, instead of building the document first.
TEST(RunSeal, RefusesAnInputTooLargeToSeal) {
  const std::string input(static_cast<size_t>(KLicenceFile::kMaxWrappedLength) + 1, 'a');
  const CommandRun r = Invoke({"seal"}, "k=" + input + "\n");
  EXPECT_EQ(2, r.code);
  EXPECT_EQ("tallyvar seal: the input is too large: a sealed document holds at most 16 MiB\n", r.err);
  EXPECT_EQ("", r.out);
}

TEST(RunRead, FailuresGiveTheContainerCodeAndText) {
  std::string sealed = Invoke({"seal"}, kPairs).out;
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
    std::string err;
  } cases[] = {
      {"garbage", {"read"}, "NOT A SEALED TEXT", 2, "tallyvar read: " + kCodecMessage},
      {"empty input", {"read"}, "", 2, "tallyvar read: no sealed text was found\n"},
      {"white space only", {"read"}, " \r\n\t", 2, "tallyvar read: no sealed text was found\n"},
      {"the window's empty frame", {"read"}, "FINGERPRINT:[\r\n]\r\n", 2,
       "tallyvar read: no sealed text was found\n"},
      {"a byte-order mark only", {"read"}, "\xEF\xBB\xBF", 2, "tallyvar read: no sealed text was found\n"},
      {"one character changed", {"read"}, changed, 3, "tallyvar read: " + kCrcMessage},
      {"not a document", {"read"}, notXmlText, 7, "tallyvar read: XML Parsing Error\n"},
      {"wrong mode", {"read", "--mode", "3"}, sealed, 2, "tallyvar read: " + kCodecMessage},
      {"text on the opening line", {"read"}, "FINGERPRINT:[" + sealed + "\n", 2,
       "tallyvar read: " + kCodecMessage},
  };
  for (const auto& c : cases) {
    const CommandRun r = Invoke(c.args, c.input);
    EXPECT_EQ(c.code, r.code) << c.what;
    EXPECT_EQ(c.err, r.err) << c.what;
    EXPECT_EQ("", r.out) << c.what;
  }
}

TEST(RunDiff, ListsEveryKeyOnce) {
  const std::string first = WriteFile("first", Invoke({"seal"}, kPairs).out);
  const std::string same = WriteFile(
      "same", "FINGERPRINT:[\r\n" + Invoke({"seal"}, kPairs).out + "]\r\n");
  const std::string second = WriteFile(
      "second",
      Invoke({"seal"}, "added=new\nhost.macaddress=00-1A-2B-3C-4D-5E\nhost.hostname=WS-02\n")
          .out);

  const CommandRun equal = Invoke({"diff", first, same});
  EXPECT_EQ(0, equal.code) << equal.err;
  EXPECT_EQ("  host.hostname=WS-01\n  host.macaddress=00-1A-2B-3C-4D-5E\n  empty=\n  weird=a=b\n",
            equal.out);

  const CommandRun changed = Invoke({"diff", first, second});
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
    const CommandRun r = Invoke({"diff", first, second});
    EXPECT_EQ(1, r.code) << c.before << " / " << c.after << ": " << r.err;
    EXPECT_EQ(c.line, r.out) << c.before << " / " << c.after;
  }
}

TEST(RunDiff, UnreadableTextsGiveTheirCode) {
  const std::string good = WriteFile("good", Invoke({"seal"}, kPairs).out);
  const std::string garbage = WriteFile("garbage", "NOT A SEALED TEXT\n");
  const std::string missing = ::testing::TempDir() + "tallyvar_cli_no_such_file";
  std::remove(missing.c_str());
  const struct {
    std::vector<std::string> args;
    int code;
    std::string err;
  } cases[] = {
      {{"diff", good, missing}, 9, "tallyvar diff: " + missing + ": File doesn't exist\n"},
      {{"diff", garbage, good}, 2, "tallyvar diff: " + garbage + ": " + kCodecMessage},
      {{"diff", good, good, "--mode", "2"}, 2, "tallyvar diff: " + good + ": " + kCodecMessage},
      {{"diff", good}, 64, "tallyvar diff: FILE2 is missing\nTry 'tallyvar diff --help'.\n"},
      {{"diff", good, good, "x"}, 64, "tallyvar diff: unexpected operand 'x'\nTry 'tallyvar diff --help'.\n"},
      {{"diff", "--xml", good, good}, 64,
       "tallyvar diff: unknown option '--xml'\nTry 'tallyvar diff --help'.\n"},
  };
  for (const auto& c : cases) {
    const CommandRun r = Invoke(c.args);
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
  const CommandRun read = Invoke({"read"}, sealed);
  ASSERT_EQ(0, read.code) << read.err;
  EXPECT_EQ(
      "host.hostname=WS-01\\x0Ahost.macaddress=66-66-66-66-66-66\n"
      "ctl=\\x1B[2J\\x0D\\x7F\\x9B\n"
      "a\\x3Db=back\\\\slash\n"
      "latin=\\xE9t\\xE9\n",
      read.out);

  const CommandRun resealed = Invoke({"seal"}, read.out);
  ASSERT_EQ(0, resealed.code) << resealed.err;
  EXPECT_EQ(sealed + "\n", resealed.out);

  const CommandRun json = Invoke({"read", "--json"}, sealed);
  ASSERT_EQ(0, json.code) << json.err;
  EXPECT_EQ(
      "{\"host.hostname\":\"WS-01\\nhost.macaddress=66-66-66-66-66-66\","
      "\"ctl\":\"\\u001b[2J\\r\\u007f\\u009b\",\"a=b\":\"back\\\\slash\","
      "\"latin\":\"\\u00e9t\\u00e9\"}\n",
      json.out);
}

TEST(RunSeal, InvalidEscapesAreBadInput) {
  const struct {
    std::string input;
    std::string err;
  } cases[] = {
      {"a=1\nb=c:\\temp\n", "line 2 has an invalid escape (use \\\\ or \\xHH)"},
      {"a\\x3=1\n", "line 1 has an invalid escape (use \\\\ or \\xHH)"},
      {"a=\\x00\n", "line 1 holds a NUL byte"},
  };
  for (const auto& c : cases) {
    const CommandRun r = Invoke({"seal"}, c.input);
    EXPECT_EQ(12, r.code) << c.input;
    EXPECT_EQ("tallyvar seal: " + c.err + "\n", r.err);
    EXPECT_EQ("", r.out);
  }
  const CommandRun escaped = Invoke({"seal"}, "n\\x3Dx=v\\\\\\x09\n");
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
        Invoke({"read"}, c.text),
        Invoke({"read", "--xml"}, c.text),
        Invoke({"read", "--json"}, c.text),
        Invoke({"diff", file, other}),
        Invoke({"diff", other, file}),
    };
    for (const CommandRun& r : runs) {
      EXPECT_EQ(c.code, r.code) << c.what << ": " << r.err;
      if (c.code != 0) {
        EXPECT_EQ("", r.out) << c.what;
      }
    }
    const CommandRun each = Invoke({"read", "--each", "--json"}, c.text + "\n");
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
  const CommandRun plain = Invoke({"read", "--each"}, input);
  EXPECT_EQ(10, plain.code);
  EXPECT_EQ(
      "text 2\nhost.hostname=WS-01\nn=x\\x0Ay\n"
      "text 6: error 2 Codec Error\n"
      "text 7: error 2 Codec Error\n"
      "text 8\nhost.hostname=WS-02\n",
      plain.out);
  EXPECT_EQ("tallyvar read: 2 of 4 texts could not be read\n", plain.err);

  const CommandRun json = Invoke({"read", "--json", "--each"}, first + "\n" + second + "\n");
  EXPECT_EQ(0, json.code) << json.err;
  EXPECT_EQ(
      "{\"line\":1,\"keys\":{\"host.hostname\":\"WS-01\",\"n\":\"x\\ny\"}}\n"
      "{\"line\":2,\"keys\":{\"host.hostname\":\"WS-02\"}}\n",
      json.out);
  EXPECT_EQ("", json.err);

  const CommandRun none = Invoke({"read", "--each"}, "\n]\n");
  EXPECT_EQ(0, none.code);
  EXPECT_EQ("", none.out);
  const CommandRun both = Invoke({"read", "--each", "--xml"}, first);
  EXPECT_EQ(64, both.code);
  EXPECT_EQ("", both.out);
}

// read FILE reads the file as standard input would be read; several files
// are one text each, labelled by name, the reading going on after a bad one.
TEST(RunRead, ReadsFileOperands) {
  const std::string window = WriteFile("window.txt", "FINGERPRINT:[\r\n" + SealedKeys({{"a", "1"}}) + "\r\n]\r\n");
  const std::string second = WriteFile("second=.txt", SealedKeys({{"b", "x\ny"}}));
  const std::string bad = WriteFile("bad.txt", "NOT A TEXT");
  const std::string missing = ::testing::TempDir() + "tallyvar_cli_no_such_file";

  const CommandRun one = Invoke({"read", window}, "not read");
  EXPECT_EQ(0, one.code) << one.err;
  EXPECT_EQ("a=1\n", one.out);
  EXPECT_EQ(Invoke({"read", "--json"}, SealedKeys({{"a", "1"}})).out, Invoke({"read", "--json", window}).out);
  EXPECT_EQ(Invoke({"read", "--xml"}, SealedKeys({{"a", "1"}})).out, Invoke({"read", "--xml", "--", window}).out);

  const struct {
    std::string file;
    int code;
  } failures[] = {{bad, 2}, {missing, 9}};
  for (const auto& f : failures) {
    const CommandRun r = Invoke({"read", f.file});
    EXPECT_EQ(f.code, r.code) << f.file;
    EXPECT_EQ("", r.out) << f.file;
    EXPECT_EQ(0u, r.err.find("tallyvar read: " + f.file + ": ")) << r.err;
  }

  // A label is the file's name escaped as a key's name (a Windows path's
  // backslashes doubled), so the '=' in one cannot make it read as a key line.
  const auto label = [](const std::string& file) { return EscapeText(file, EscapeAs::kName); };
  EXPECT_NE(std::string::npos, label(second).find("second\\x3D.txt")) << label(second);
  const CommandRun several = Invoke({"read", window, bad, second, missing});
  EXPECT_EQ(10, several.code);
  EXPECT_EQ("text " + label(window) + "\na=1\n" + "text " + label(bad) + ": error 2 Codec Error\n" + "text " +
                label(second) + "\nb=x\\x0Ay\n" + "text " + label(missing) + ": error 9 File doesn't exist\n",
            several.out);
  EXPECT_EQ("tallyvar read: 2 of 4 texts could not be read\n", several.err);

  const CommandRun json = Invoke({"read", "--json", window, second});
  EXPECT_EQ(0, json.code) << json.err;
  EXPECT_EQ("{\"file\":" + JsonString(window) + ",\"keys\":{\"a\":\"1\"}}\n{\"file\":" + JsonString(second) +
                ",\"keys\":{\"b\":\"x\\ny\"}}\n",
            json.out);

  for (const std::vector<std::string>& args : {std::vector<std::string>{"read", "--each", window},
                                               {"read", "--xml", window, second}}) {
    const CommandRun r = Invoke(args);
    EXPECT_EQ(64, r.code) << args[1];
    EXPECT_EQ("", r.out);
  }
}

// At a terminal, read without a file says what it waits for, on the error
// stream only; elsewhere (a pipe, a file) it says nothing.
TEST(RunRead, SaysItWaitsAtATerminal) {
  const std::string sealed = SealedKeys({{"a", "1"}});
  for (const bool terminal : {true, false}) {
    std::istringstream in(sealed);
    std::ostringstream out, err;
    CommandIo io{in, out, err, terminal};
    std::vector<std::string> args = {"tallyvar", "read"};
    std::vector<char*> argv = {&args[0][0], &args[1][0]};
    EXPECT_EQ(0, RunTallyvar(2, argv.data(), io));
    EXPECT_EQ("a=1\n", out.str());
    EXPECT_EQ(terminal ? "tallyvar read: paste a sealed text and end it with Ctrl-D (Ctrl-Z, Enter on Windows), "
                         "or name a file: tallyvar read FILE\n"
                       : "",
              err.str());
  }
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
    std::vector<std::string> args;
    std::string input;
  } cases[] = {
      {{"seal"}, "a=1\n"},
      {{"read"}, sealed},
      {{"read", "--json"}, sealed},
      {{"read", "--each"}, sealed + "\n" + sealed + "\n"},
      {{"diff", file, file}, ""},
      {{"read", "--help"}, ""},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.input);
    FullBuffer full;
    std::ostream out(&full);
    std::ostringstream err;
    EXPECT_EQ(kExitWriteError, InvokeOn(c.args, in, out, err)) << c.args[0];
    EXPECT_EQ("tallyvar " + c.args[0] + ": the output could not be written\n", err.str());
  }
}

}  // namespace
