#include "cli/sealedinput.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(ExtractSealedText, AcceptsBareTextAndTheWindowForm) {
  const struct {
    std::string input;
    std::string text;
  } cases[] = {
      {"ABC", "ABC"},
      {"  \r\n\tABC \r\n", "ABC"},
      {"FINGERPRINT:[\r\nABC\r\n]\r\n", "ABC"},
      {"FINGERPRINT:[\nABC\n]", "ABC"},
      {"\n  FINGERPRINT:[\n  ABC  \n]\n\n", "ABC"},
      {"FINGERPRINT:[ABC]", "ABC"},
      {"FINGERPRINT:[\n]", ""},
      {"", ""},
      {" \n ", ""},
      // Not the window form: passed on for the reader to refuse.
      {"FINGERPRINT:[\nABC", "FINGERPRINT:[\nABC"},
      {"FINGERPRINT:[", "FINGERPRINT:["},
      {"fingerprint:[\nABC\n]", "fingerprint:[\nABC\n]"},
      {"ABC\n]", "ABC\n]"},
      {"AB C", "AB C"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, ExtractSealedText(c.input)) << "[" << c.input << "]";
}

TEST(ReadBounded, ReadsUpToTheLimitAndRefusesMore) {
  std::string text = "old";
  std::istringstream small("abc\0def", std::ios::binary);
  small.str(std::string("abc\0def", 7));
  EXPECT_TRUE(ReadBounded(small, &text));
  EXPECT_EQ(std::string("abc\0def", 7), text);

  std::istringstream exact(std::string(kMaxInputBytes, 'x'));
  EXPECT_TRUE(ReadBounded(exact, &text));
  EXPECT_EQ(kMaxInputBytes, text.size());

  std::istringstream over(std::string(kMaxInputBytes + 1, 'x'));
  EXPECT_FALSE(ReadBounded(over, &text));
  EXPECT_EQ(kMaxInputBytes, text.size());
}

}  // namespace
