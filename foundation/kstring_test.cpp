#include "foundation/kstring.h"

#include <cfloat>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

// A length estimate that can be probed directly with variadic arguments.
int EstimateFor(KString& s, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = s.FormatLength(format, args);
  va_end(args);
  return n;
}

TEST(KString, EmptyStateReadsAsEmptyText) {
  KString s("abc");
  s.Assign(static_cast<const char*>(nullptr));
  ASSERT_NE(nullptr, s.CStr());
  EXPECT_STREQ("", s.CStr());
  EXPECT_EQ(0, s.Length());
  EXPECT_EQ(0, s.Capacity());
  EXPECT_EQ(nullptr, s.Buffer());
  EXPECT_TRUE(s == "");
  EXPECT_TRUE(s == static_cast<const char*>(nullptr));
  EXPECT_TRUE(s == KString());
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_FALSE(s.IsNumeric(false));  // no buffer
  EXPECT_EQ(0, s.ToUpper());
  EXPECT_EQ(0, s.Trim(false));
}

TEST(KString, ConstructorsFollowTheirInputs) {
  EXPECT_STREQ("ab", KString("abcdef", 2).CStr());
  EXPECT_STREQ("abc", KString("abc", 99).CStr());
  EXPECT_EQ(0, KString("abc", 0).Capacity());
  EXPECT_EQ(0, KString(nullptr, 3).Capacity());
  EXPECT_STREQ("-2147483648", KString(INT_MIN).CStr());
  EXPECT_STREQ("0.1", KString(0.1, 15).CStr());
  EXPECT_STREQ("3.14159265358979", KString(3.14159265358979323846, 15).CStr());
  KString copy(KString("xyz"));
  EXPECT_STREQ("xyz", copy.CStr());
  EXPECT_EQ(4, copy.Capacity());  // exact: length + 1
}

TEST(KString, AppendGrowsToTwiceTheNewSizeThenWritesInPlace) {
  KString s;
  s.Append("ab");
  EXPECT_EQ(6, s.Capacity());
  const char* before = s.CStr();
  s.Append('c');
  EXPECT_EQ(before, s.CStr());
  EXPECT_STREQ("abc", s.CStr());
  s.Append("de");
  EXPECT_STREQ("abcde", s.CStr());
  EXPECT_EQ(6, s.Capacity());
  s.Append("f");
  EXPECT_EQ(14, s.Capacity());
  s.Append("xyz", 2);
  EXPECT_STREQ("abcdefxy", s.CStr());
  s.Append(static_cast<const char*>(nullptr));
  s.Append("", 5);
  EXPECT_STREQ("abcdefxy", s.CStr());
}

TEST(KString, AppendAndAssignFromOwnCharacters) {
  KString s("hello");
  s.Append(s.CStr());  // grows: the source lives in the array being replaced
  EXPECT_STREQ("hellohello", s.CStr());
  s.Assign(s.CStr() + 5);
  EXPECT_STREQ("hello", s.CStr());
  s.Assign(s);
  EXPECT_STREQ("hello", s.CStr());
}

TEST(KString, FormatAndBoundedAssignFromOwnCharacters) {
  // The arguments may point into the array that the call replaces.
  KString s("abc");
  EXPECT_EQ(9, s.Format("%s-%s!%d", s.CStr(), s.CStr(), 7));
  EXPECT_STREQ("abc-abc!7", s.CStr());
  EXPECT_EQ(5, s.Assign(s.CStr() + 4, 4u));
  EXPECT_STREQ("abc", s.CStr());
  EXPECT_EQ(3, s.Length());
}

TEST(KString, ReplaceWithTextsFromOwnCharacters) {
  // Deleting moves the characters and inserting releases the array, so the
  // texts are taken as they stood when the call began.
  KString s("abcdef");
  EXPECT_TRUE(s.Replace(0, 3, s.CStr() + 3));
  EXPECT_STREQ("defdef", s.CStr());
  KString t("a-b-");
  EXPECT_EQ(2, t.ReplaceAll(t.CStr() + 3, t.CStr() + 1));  // "-" by "-b-"
  EXPECT_STREQ("a-b-b-b-", t.CStr());
}

TEST(KString, OperatorsComposeText) {
  KString s("n=");
  s += 42;
  s += ',';
  s += 1.5;
  s += KString("!");
  EXPECT_STREQ("n=42,1.5!", s.CStr());
  EXPECT_STREQ("a-7", (KString("a") + -7).CStr());
  EXPECT_STREQ("a0.25", (KString("a") + 0.25).CStr());
  EXPECT_STREQ("ab", (KString("a") + "b").CStr());
  EXPECT_STREQ("b", (KString() + KString("b")).CStr());
}

TEST(KString, ComparisonTreatsEmptyStateAsUnordered) {
  KString empty, a("a"), b("b"), high("\xE0");
  EXPECT_FALSE(empty < a);
  EXPECT_FALSE(a < empty);
  EXPECT_TRUE(empty <= a);
  EXPECT_TRUE(empty >= a);
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(b > a);
  EXPECT_TRUE(a < high);  // bytes compare unsigned
  EXPECT_TRUE(a != b);
  EXPECT_TRUE(a == "a");
  EXPECT_FALSE(a == "");
  EXPECT_TRUE(KString("") == empty);
}

TEST(KString, IndexOutOfRangeYieldsSpareCharacters) {
  KString s("ab");
  EXPECT_EQ('b', s[1]);
  s[5] = 'x';  // writes the spare, not the string
  EXPECT_STREQ("ab", s.CStr());
  EXPECT_EQ(0, s[5]);
  s.At(1) = 'z';
  EXPECT_STREQ("az", s.CStr());
  EXPECT_EQ(0, s.At(2));
  KString empty;
  EXPECT_EQ(0, empty[0]);
}

TEST(KString, FindAndFindChar) {
  KString s("abcabc");
  EXPECT_EQ(5, s.FindChar('c', true));
  EXPECT_EQ(2, s.FindChar('c', false));
  EXPECT_EQ(-1, s.FindChar('x', 0, false));
  EXPECT_EQ(0, s.FindChar('a', 0, true));
  EXPECT_EQ(-1, s.FindChar('a', -1, false));
  EXPECT_EQ(-1, s.FindChar('a', 6, false));
  EXPECT_EQ(3, s.Find("abc", 1));
  EXPECT_EQ(-1, s.Find("abc", 4));
  EXPECT_EQ(-1, s.Find(nullptr));
  EXPECT_EQ(-1, KString().Find("a"));
  EXPECT_EQ(-1, KString().FindChar('a', true));
}

TEST(KString, InsertDeleteReplace) {
  struct Case {
    const char* text;
    const char* op;
    int pos, count;
    const char* arg;
    bool ok;
    const char* after;
  } cases[] = {
      {"abcdef", "insert", 6, 0, "XY", true, "abcdefXY"},
      {"abcdef", "insert", 7, 0, "XY", false, "abcdef"},
      {"abcdef", "insert", -1, 0, "XY", false, "abcdef"},
      {"abcdef", "insert", 0, 0, "XY", true, "XYabcdef"},
      {"abcdef", "insert", 3, 0, nullptr, false, "abcdef"},
      {"", "insert", 0, 0, "a", true, "a"},
      {"abcdef", "delete", 2, 100, nullptr, true, "ab"},
      {"abcdef", "delete", 6, 1, nullptr, false, "abcdef"},
      {"abcdef", "delete", 1, 2, nullptr, true, "adef"},
      {"abcdef", "delete", 1, -1, nullptr, false, "abcdef"},
      {"abcdef", "replace", 1, 2, "ZZZ", true, "aZZZdef"},
      {"abcdef", "replace", 9, 2, "ZZZ", false, "abcdef"},
  };
  for (const Case& c : cases) {
    KString s(c.text);
    bool ok = false;
    if (std::strcmp(c.op, "insert") == 0) ok = s.Insert(c.arg, c.pos);
    if (std::strcmp(c.op, "delete") == 0) ok = s.Delete(c.pos, c.count);
    if (std::strcmp(c.op, "replace") == 0) ok = s.Replace(c.pos, c.count, c.arg);
    EXPECT_EQ(c.ok, ok) << c.op << " on '" << c.text << "' at " << c.pos;
    EXPECT_STREQ(c.after, s.CStr()) << c.op << " on '" << c.text << "' at " << c.pos;
    EXPECT_EQ(static_cast<int>(std::strlen(c.after)), s.Length());
  }
}

TEST(KString, ReplaceAllNeverSearchesItsOwnReplacements) {
  KString s("aaa");
  EXPECT_EQ(3, s.ReplaceAll("a", "aa"));
  EXPECT_STREQ("aaaaaa", s.CStr());
  EXPECT_EQ(0, s.ReplaceAll("", "b"));
  EXPECT_EQ(0, s.ReplaceAll(nullptr, "b"));
  KString t("a.b.c");
  EXPECT_EQ(2, t.ReplaceAll(".", ""));
  EXPECT_STREQ("abc", t.CStr());
}

TEST(KString, TrimAndStrip) {
  struct Case {
    const char* text;
    bool spacesOnly;
    int removed;
    const char* after;
  } trims[] = {
      {"   ", false, 3, ""},
      {"\t ab\xA0", false, 3, "ab"},
      {"\tab ", true, 1, "\tab"},
      {"ab", false, 0, "ab"},
      {"\x7F" "ab", false, 0, "\x7F" "ab"},  // DEL is 127: not blank
  };
  for (const Case& c : trims) {
    KString s(c.text);
    EXPECT_EQ(c.removed, s.Trim(c.spacesOnly)) << "'" << c.text << "'";
    EXPECT_STREQ(c.after, s.CStr()) << "'" << c.text << "'";
  }
  KString all("   ");
  EXPECT_EQ(3, all.TrimRight(false));
  EXPECT_STREQ("", all.CStr());

  KString quoted("\"word\"");
  EXPECT_EQ(1, quoted.StripLeft('"'));
  EXPECT_EQ(1, quoted.StripRight('"'));
  EXPECT_STREQ("word", quoted.CStr());
  KString zeros("00120");
  EXPECT_EQ(3, zeros.Strip('0'));
  EXPECT_STREQ("12", zeros.CStr());
}

TEST(KString, MidReverseCaseAndNumbers) {
  KString s("abc");
  EXPECT_STREQ("", s.Mid(10, 2).CStr());
  EXPECT_STREQ("", s.Mid(1, 0).CStr());
  EXPECT_STREQ("bc", s.Mid(1, 99).CStr());
  EXPECT_STREQ("", s.Mid(-1, 1).CStr());
  EXPECT_EQ(1, s.Reverse());
  EXPECT_STREQ("cba", s.CStr());
  KString mixed("aB1c");
  EXPECT_EQ(2, mixed.ToUpper());
  EXPECT_STREQ("AB1C", mixed.CStr());
  EXPECT_EQ(3, mixed.ToLower());
  EXPECT_TRUE(KString("12-3").IsNumeric(true));
  EXPECT_FALSE(KString("1.5").IsNumeric(true));
  EXPECT_TRUE(KString("1.5").IsNumeric(false));
  KString held;
  held.Allocate(4);
  EXPECT_TRUE(held.IsNumeric(true));  // "" with a buffer
  EXPECT_EQ(-42, KString("  -42abc").ToInt());
  EXPECT_EQ(0, KString().ToInt());
  EXPECT_DOUBLE_EQ(2.5, KString("2.5e0").ToDouble());
}

TEST(KString, BoundedAssignCopiesAtMostMaxSizeMinusOne) {
  KString s("keep");
  EXPECT_EQ(6, s.Assign("abcdef", 4u));
  EXPECT_STREQ("abc", s.CStr());
  EXPECT_EQ(3, s.Length());
  EXPECT_EQ(0, s.Assign(nullptr, 4u));
  EXPECT_EQ(0, s.Assign("xyz", 0u));
  EXPECT_STREQ("abc", s.CStr());
  EXPECT_EQ(1, s.Assign("x", 100u));
  EXPECT_STREQ("x", s.CStr());
}

TEST(KString, DuplicateCloneAndCompact) {
  KString s;
  char* d = s.Duplicate();
  EXPECT_STREQ("", d);
  delete[] d;
  s.Append("abc");
  d = s.Duplicate();
  EXPECT_STREQ("abc", d);
  delete[] d;
  KString* c = s.Clone();
  EXPECT_STREQ("abc", c->CStr());
  delete c;
  EXPECT_EQ(8, s.Capacity());
  s.Compact();
  EXPECT_EQ(4, s.Capacity());
  EXPECT_STREQ("abc", s.CStr());
}

TEST(KString, FormatLengthFollowsTheAllowanceRules) {
  KString s;
  struct {
    int expected, actual;
    const char* what;
  } cases[] = {
      // 7 for %d, minus "%d", plus the format's 2 characters and a terminator
      {7 - 2 + 2 + 1, EstimateFor(s, "%d", 5), "%d"},
      {5 - 2 + 3 + 1, EstimateFor(s, "%hd", 5), "%hd: the final d is not counted"},
      {12 - 2 + 2 + 1, EstimateFor(s, "%f", 1.0), "%f"},
      {20 + 10 - 6 + 6 + 1, EstimateFor(s, "%20.10f", 1.0), "%20.10f"},
      {4 - 2 + 2 + 1, EstimateFor(s, "%s", "abc"), "%s"},
      {1 - 2 + 2 + 1, EstimateFor(s, "%s", static_cast<const char*>(nullptr)), "%s null"},
      {10 - 3 + 3 + 1, EstimateFor(s, "%#x", 255), "%#x"},
      {1 - 2 + 2 + 1, EstimateFor(s, "%%"), "%%"},
      {9 - 3 + 3 + 1, EstimateFor(s, "%*d", 9, 1), "%*d"},
      {1 - 2 + 2 + 1, EstimateFor(s, "%c", 'x'), "%c"},
      {-1 + 2 + 1, EstimateFor(s, "a%"), "lone % counts 1"},
      {0, EstimateFor(s, nullptr), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, c.actual) << c.what;
}

TEST(KString, FormatReadsNoFurtherThanAStringPrecisionAllows) {
  // Exactly three characters, unterminated, on the heap: under ASan a read of
  // a fourth aborts the test.
  std::unique_ptr<char[]> text(new char[3]{'a', 'b', 'c'});
  KString s;
  const struct {
    const char* format;
    int precision;  // for "*"; unused otherwise
    const char* expected;
  } cases[] = {
      {"<%.3s>", 0, "<abc>"},
      {"<%.2s>", 0, "<ab>"},
      {"<%.1s>", 0, "<a>"},
      {"<%5.3s>", 0, "<  abc>"},
      {"<%-.*s>", 3, "<abc>"},
      {"<%.*s>", 1, "<a>"},
  };
  for (const auto& c : cases) {
    const int n = std::strchr(c.format, '*') ? s.Format(c.format, c.precision, text.get())
                                             : s.Format(c.format, text.get());
    EXPECT_STREQ(c.expected, s.CStr()) << c.format;
    EXPECT_EQ(static_cast<int>(std::strlen(c.expected)), n) << c.format;
  }
  EXPECT_EQ(3 + 1 - 4 + 4 + 1, EstimateFor(s, "%.3s", text.get()));
  // A negative precision counts as none: the whole terminated text.
  EXPECT_EQ(6, s.Format("%.*s", -1, "abcdef"));
  EXPECT_STREQ("abcdef", s.CStr());
}

TEST(KString, FormatLengthSaturatesInsteadOfOverflowing) {
  // Ten width digits exceed 32 bits (a long on Windows), and two large
  // widths exceed an int together; the estimate stops at INT_MAX.
  KString s("keep");
  EXPECT_EQ(INT_MAX, EstimateFor(s, "%9999999999d", 1));
  EXPECT_EQ(INT_MAX, EstimateFor(s, "%4294967295.4294967295f", 1.0));
  EXPECT_EQ(INT_MAX, EstimateFor(s, "%2147483647d%2147483647d", 1, 2));
}

TEST(KString, FormatNeverWritesPastItsBuffer) {
  // The estimate allows 7 characters for %d and 12 for %f; these need more.
  // Under ASan an overrun aborts the test.
  KString s;
  EXPECT_EQ(11, s.Format("%d", INT_MIN));
  EXPECT_STREQ("-2147483648", s.CStr());
  char big[512];
  std::snprintf(big, sizeof big, "%f", DBL_MAX);
  EXPECT_EQ(static_cast<int>(std::strlen(big)), s.Format("%f", DBL_MAX));
  EXPECT_STREQ(big, s.CStr());
  EXPECT_GT(s.Length(), 300);
  EXPECT_EQ(s.Length(), static_cast<int>(std::strlen(s.CStr())));

  EXPECT_EQ(21, s.Format("%s=%d;%s", "address", -1234567890, "x"));
  EXPECT_STREQ("address=-1234567890;x", s.CStr());
  EXPECT_EQ(0, s.Format(nullptr));
  EXPECT_EQ(0, s.Capacity());
}

}  // namespace

#ifdef _WIN32
#include <windows.h>

namespace {

TEST(KString, LoadResourceStringGrowsPastTheFirstChunk) {
  HINSTANCE self = GetModuleHandleA(nullptr);
  KString s("old");
  ASSERT_TRUE(s.LoadResourceString(self, 1));
  EXPECT_STREQ("short text", s.CStr());
  EXPECT_EQ(11, s.Capacity());  // compacted to the text

  ASSERT_TRUE(s.LoadResourceString(self, 2));
  EXPECT_EQ(1500, s.Length());
  EXPECT_EQ(0, std::strncmp(s.CStr(), "0123456789", 10));
  EXPECT_EQ('9', s.CStr()[1499]);

  EXPECT_FALSE(s.LoadResourceString(self, 999));
  EXPECT_EQ(0, s.Capacity());
}

}  // namespace
#endif
