// The stored form of outside texts: one-to-one, valid UTF-8 without NUL
// whatever the bytes, and read back only in the form the register writes.
#include "register/storedtext.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(StoredText, KeepsUtf8AndEscapesEverythingElse) {
  const struct {
    std::string bytes, stored;
  } cases[] = {
      {"WS-01", "WS-01"},
      {"", ""},
      {"CAF\xC3\x89-PC", "CAF\xC3\x89-PC"},              // UTF-8 as it is
      {"CAF\xC9-PC", "CAF\\xC9-PC"},                       // Latin-1
      {"A\\B", "A\\\\B"},                                  // the escape character
      {"A\\xC9", "A\\\\xC9"},                              // text that looks like an escape
      {"A\0B"s, "A\\x00B"},                                // NUL, which PostgreSQL's text cannot hold
      {"\x1B[2J", "\x1B[2J"},                              // control bytes are text (printing escapes them)
      {"\xC0\xAF", "\\xC0\\xAF"},                          // an overlong '/'
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},                 // a surrogate
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},        // past U+10FFFF
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},            // four bytes, well formed
      {"\xE2\x82", "\\xE2\\x82"},                          // cut short at the end
      {"\xE2\x82X", "\\xE2\\x82X"},                        // cut short before ASCII
      {"\x80\xBF", "\\x80\\xBF"},                          // continuation bytes alone
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.stored, StoredText(c.bytes)) << c.stored;
    std::string back;
    ASSERT_TRUE(ReadStoredText(c.stored, &back)) << c.stored;
    EXPECT_EQ(c.bytes, back) << c.stored;
  }
}

TEST(StoredText, ReadsOnlyTheFormItWrites) {
  const std::string refused[] = {
      "A\\",          // a lone backslash
      "A\\q",         // no such escape
      "A\\xC",        // cut short
      "A\\xc9",       // lower-case hex
      "A\\x41",       // an escape of a byte kept as it is
      "A\\x5C",       // the backslash escaped as a byte
      "\\xC3\\x89",   // a well-formed sequence escaped
      "CAF\xC9",      // a raw byte of no sequence
      "A\0B"s,        // a raw NUL
  };
  for (const std::string& stored : refused) {
    std::string bytes;
    EXPECT_FALSE(ReadStoredText(stored, &bytes)) << StoredText(stored);
  }
}

TEST(StoredText, TheRequestIdIsNoneForThePlaceholder) {
  const std::string guid = "{6B29FC40-CA47-1067-B31D-00DD010662DA}", placeholder = "n/a";
  EXPECT_EQ(TextDigest(guid), RequestIdDigest(&guid));
  EXPECT_FALSE(RequestIdDigest(&placeholder));
  EXPECT_FALSE(RequestIdDigest(nullptr));
}

TEST(StoredText, TheFactsDigestTellsEveryFactApart) {
  const std::vector<StoredFact> facts = {{1, "host.fpguid", "{G}"}, {2, "host.hostname", "WS"}};
  const std::string digest = FactsDigest(facts, std::string("k"));
  const struct {
    const char* what;
    std::vector<StoredFact> facts;
    std::optional<std::string> key;
  } others[] = {
      {"another value", {{1, "host.fpguid", "{G}"}, {2, "host.hostname", "WS2"}}, "k"},
      {"another place", {{1, "host.fpguid", "{G}"}, {3, "host.hostname", "WS"}}, "k"},
      {"a boundary moved", {{1, "host.fpguid", "{G}"}, {2, "host.hostnam", "eWS"}}, "k"},
      {"another key", facts, "k2"},
      {"no key", facts, std::nullopt},
      {"a fact fewer", {{1, "host.fpguid", "{G}"}}, "k"},
  };
  for (const auto& other : others) EXPECT_NE(digest, FactsDigest(other.facts, other.key)) << other.what;
  EXPECT_EQ(digest, FactsDigest(facts, std::string("k")));
}

}  // namespace
