#include "foundation/kstringparser.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<std::string> Tokens(KIDoubleList<char>* list) {
  std::vector<std::string> out;
  if (!list) return out;
  for (char* t = list->First(); t; t = list->Next()) out.push_back(t);
  return out;
}

TEST(KStringParser, CutsIntoNonEmptyTokens) {
  struct Case {
    const char* text;
    char separator;
    std::vector<std::string> tokens;
  } cases[] = {
      {"a,b,c", ',', {"a", "b", "c"}},
      {"a,,b", ',', {"a", "b"}},
      {",a,", ',', {"a"}},
      {",", ',', {}},
      {"whole", ',', {"whole"}},
      {" a , b ", ',', {" a ", " b "}},
      {"x;y", ',', {"x;y"}},
      {"x;y", ';', {"x", "y"}},
      {"\xE9,\xE8", ',', {"\xE9", "\xE8"}},
      {"a\xFF" "b", '\xFF', {"a", "b"}},  // separators compare as unsigned bytes
  };
  for (const Case& c : cases) {
    KStringParser parser(c.text);
    KIDoubleList<char>* list = parser.Parse(c.separator);
    ASSERT_NE(nullptr, list) << "'" << c.text << "'";
    EXPECT_EQ(c.tokens, Tokens(list)) << "'" << c.text << "' at '" << c.separator << "'";
    EXPECT_EQ(static_cast<int>(c.tokens.size()), list->Count());
  }
}

TEST(KStringParser, EmptyOrNullTextGivesNullAndKeepsTheEarlierList) {
  EXPECT_EQ(nullptr, KStringParser("").Parse(','));
  EXPECT_EQ(nullptr, KStringParser(nullptr).Parse(','));

  KStringParser parser("a,b");
  KIDoubleList<char>* list = parser.Parse(',');
  parser.SetText("");
  EXPECT_EQ(nullptr, parser.Parse(','));
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), Tokens(list));
}

TEST(KStringParser, ReparsingReusesTheListWithOnlyTheNewTokens) {
  KStringParser parser("a,b,c");
  KIDoubleList<char>* first = parser.Parse(',');
  parser.SetText("x y");
  KIDoubleList<char>* second = parser.Parse(' ');
  EXPECT_EQ(first, second);
  EXPECT_EQ((std::vector<std::string>{"x", "y"}), Tokens(second));
  std::vector<std::string> backward;
  for (char* t = second->Last(); t; t = second->Prev()) backward.push_back(t);
  EXPECT_EQ((std::vector<std::string>{"y", "x"}), backward);
}

TEST(KStringParser, AddTokenTakesOnlyRangesInsideTheText) {
  KStringParser parser("abc,d");
  KIDoubleList<char>* list = parser.Parse(',');
  ASSERT_NE(nullptr, list);
  const struct {
    int start, end;
  } outside[] = {{-1, 2}, {2, 1}, {0, 6}, {5, 9}, {3, 3}};
  for (const auto& c : outside) {
    parser.AddToken(c.start, c.end);
    EXPECT_EQ((std::vector<std::string>{"abc", "d"}), Tokens(list))
        << "range " << c.start << ".." << c.end;
  }
  parser.AddToken(1, 5);
  EXPECT_EQ((std::vector<std::string>{"abc", "d", "bc,d"}), Tokens(list));
}

}  // namespace
