#include "collector/fingerprinttext.h"

#include <string>

#include <gtest/gtest.h>

#include "collector/testing/utf16le.h"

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

TEST(DecodeTextForm, ReadsWhatEditorsSave) {
  const struct {
    std::string input;
    std::string decoded;
  } cases[] = {
      {"ABC\r\n", "ABC\r\n"},
      {"\xEF\xBB\xBF" "ABC\r\n", "ABC\r\n"},
      {Utf16Le("FINGERPRINT:[\r\nABC\r\n]\r\n"), "FINGERPRINT:[\r\nABC\r\n]\r\n"},
      {Utf16Le(""), ""},
      // What no sealed text holds becomes '?', so that the reader refuses it.
      {std::string("\xFF\xFE" "A\0\xE9\0B\x01", 8), "A??"},
      {Utf16Le("AB") + "C", "AB?"},
      // Only at the very start, and only these two.
      {"A\xEF\xBB\xBF", "A\xEF\xBB\xBF"},
      {std::string("\xFE\xFF\0A", 4), std::string("\xFE\xFF\0A", 4)},
  };
  for (const auto& c : cases) {
    std::string text = c.input;
    DecodeTextForm(&text);
    EXPECT_EQ(c.decoded, text) << "[" << c.input << "]";
  }
}

}  // namespace
