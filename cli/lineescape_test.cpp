#include "cli/lineescape.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(EscapeText, EscapesControlsBackslashAndNameEquals) {
  const struct {
    std::string text;
    EscapeAs as;
    std::string escaped;
  } cases[] = {
      {"plain text 1.2", EscapeAs::kValue, "plain text 1.2"},
      {"a\nhost.macaddress=00", EscapeAs::kValue, "a\\x0Ahost.macaddress=00"},
      {"a=b", EscapeAs::kValue, "a=b"},
      {"a=b", EscapeAs::kName, "a\\x3Db"},
      {"back\\slash", EscapeAs::kName, "back\\\\slash"},
      {std::string("\0\x1b[2J\r\x7f", 7), EscapeAs::kValue, "\\x00\\x1B[2J\\x0D\\x7F"},
      {"\x80\x9f\xa0\xe9\xff", EscapeAs::kValue, "\\x80\\x9F\\xA0\\xE9\\xFF"},
      // Invisible in UTF-8, so a spoofed value would print as the real one:
      // no-break space, soft hyphen, zero-width no-break space; and a
      // Cyrillic letter that looks like 'a'.
      {"WS\xc2\xa0""01\xc2\xad\xef\xbb\xbf", EscapeAs::kValue, "WS\\xC2\\xA0""01\\xC2\\xAD\\xEF\\xBB\\xBF"},
      {"\xd0\xb0", EscapeAs::kValue, "\\xD0\\xB0"},
      {"\\x41", EscapeAs::kValue, "\\\\x41"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.escaped, EscapeText(c.text, c.as)) << c.escaped;
    std::string back = "junk";
    ASSERT_TRUE(UnescapeText(c.escaped, &back)) << c.escaped;
    EXPECT_EQ(c.text, back) << c.escaped;
  }
}

TEST(EscapeText, EveryByteRoundTripsAndOnlyPrintableAsciiSurvives) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (EscapeAs as : {EscapeAs::kName, EscapeAs::kValue}) {
    const std::string escaped = EscapeText(all, as);
    for (unsigned char c : escaped) {
      EXPECT_FALSE(c < 0x20 || c >= 0x7F) << static_cast<int>(c);
      if (as == EscapeAs::kName) {
        EXPECT_NE('=', c);
      }
    }
    std::string back;
    ASSERT_TRUE(UnescapeText(escaped, &back));
    EXPECT_EQ(all, back);
  }
}

// In a message a Windows path reads as typed; controls are still escaped.
TEST(EscapeText, MessagesKeepBackslashes) {
  EXPECT_EQ("C:\\Temp\\a\\x0Atallyvar read: \\xE9", EscapeText("C:\\Temp\\a\ntallyvar read: \xe9", EscapeAs::kMessage));
}

TEST(UnescapeText, RefusesIncompleteEscapes) {
  std::string text;
  for (const char* bad : {"\\", "a\\", "\\x", "\\x4", "\\xG1", "\\q", "\\n", "x\\x4"}) {
    EXPECT_FALSE(UnescapeText(bad, &text)) << bad;
  }
  ASSERT_TRUE(UnescapeText("\\x3d\\x3D", &text));
  EXPECT_EQ("==", text);
}

}  // namespace
