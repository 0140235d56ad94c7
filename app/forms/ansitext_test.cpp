#include "app/forms/ansitext.h"

#include <gtest/gtest.h>

#include <string>

TEST(AnsiTextTest, NullAndEmptyGiveEmpty) {
  EXPECT_EQ(ToControlText(nullptr), L"");
  EXPECT_EQ(ToControlText(""), L"");
  EXPECT_EQ(FromControlText(L""), "");
}

TEST(AnsiTextTest, PrintableAsciiRoundTrips) {
  std::string all;
  for (char c = ' '; c <= '~'; ++c) all += c;
  const std::wstring wide = ToControlText(all.c_str());
  ASSERT_EQ(wide.size(), all.size());
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(wide[i], static_cast<wchar_t>(all[i])) << i;
  EXPECT_EQ(FromControlText(wide), all);
}

TEST(AnsiTextTest, LongTextIsNotCut) {
  const std::string text(100000, 'Q');
  EXPECT_EQ(ToControlText(text.c_str()).size(), text.size());
  EXPECT_EQ(FromControlText(std::wstring(100000, L'Q')), text);
}

TEST(AnsiTextTest, UnmappableCharacterBecomesPlaceholder) {
  // U+4E2D has no single-byte form in the Western code pages Wine uses here.
  const std::string ansi = FromControlText(L"a\u4E2Db");
  ASSERT_EQ(ansi.size(), 3u) << ansi;
  EXPECT_EQ(ansi[0], 'a');
  EXPECT_EQ(ansi[2], 'b');
}
