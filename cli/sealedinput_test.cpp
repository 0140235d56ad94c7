#include "cli/sealedinput.h"

#include <sstream>
#include <streambuf>
#include <string>

#include <gtest/gtest.h>

#include "collector/testing/utf16le.h"

namespace {

TEST(ReadBounded, ReadsUpToTheLimitAndRefusesMore) {
  std::string text = "old";
  std::istringstream small(std::string("abc\0def", 7));
  EXPECT_EQ(InputStatus::kRead, ReadBounded(small, 10, &text));
  EXPECT_EQ(std::string("abc\0def", 7), text);

  std::istringstream exact(std::string(kMaxInputBytes, 'x'));
  EXPECT_EQ(InputStatus::kRead, ReadBounded(exact, kMaxInputBytes, &text));
  EXPECT_EQ(kMaxInputBytes, text.size());

  std::istringstream over(std::string(kMaxInputBytes + 1, 'x'));
  EXPECT_EQ(InputStatus::kTooLarge, ReadBounded(over, kMaxInputBytes, &text));
  EXPECT_EQ(kMaxInputBytes, text.size());
}

// A stream whose reading fails, as a directory or a closed descriptor does:
// the streambuf throws, the stream sets badbit.
class FailingBuffer : public std::streambuf {
 protected:
  int_type underflow() override { throw std::ios_base::failure("read error"); }
};

TEST(ReadBounded, TellsAReadErrorFromTheEnd) {
  FailingBuffer failing;
  std::istream in(&failing);
  std::string text;
  EXPECT_EQ(InputStatus::kFailed, ReadBounded(in, 10, &text));
  std::istream lines(&failing);
  LineReader reader(lines, 10);
  bool tooLong = false;
  EXPECT_FALSE(reader.Next(&text, &tooLong));
  EXPECT_TRUE(reader.Failed());
}

TEST(LineReader, DecodesTheStreamAcrossItsBlocks) {
  // Long enough that the 64 KiB blocks split code units and lines; an odd
  // block boundary is forced by the UTF-8 mark's absence and the BOM's two
  // bytes.
  std::string ascii;
  for (int i = 0; i < 20000; ++i) ascii += "line " + std::to_string(i) + "\r\n";
  for (const std::string& input : {Utf16Le(ascii), "\xEF\xBB\xBF" + ascii, ascii}) {
    std::istringstream in(input);
    LineReader reader(in, 100);
    std::string line;
    bool tooLong = false;
    int count = 0;
    while (reader.Next(&line, &tooLong)) {
      ASSERT_EQ("line " + std::to_string(count) + "\r", line);
      ++count;
    }
    EXPECT_EQ(20000, count);
    EXPECT_FALSE(reader.Failed());
  }
}

}  // namespace
