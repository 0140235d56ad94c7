#include "collector/ktallyvar.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

// A value buffer pre-filled with junk, with a guard zone behind it that must
// survive every copy.
struct ValueBuffer {
  static const int kGuard = 64;
  char bytes[KTallyvar::kValueSize + kGuard];
  ValueBuffer() { std::memset(bytes, '#', sizeof bytes); }
  char* data() { return bytes; }
  bool GuardIntact() const {
    for (int i = KTallyvar::kValueSize; i < KTallyvar::kValueSize + kGuard; ++i)
      if (bytes[i] != '#') return false;
    return true;
  }
};

TEST(KTallyvar, EmptyCollectorHasNoKeys) {
  KTallyvar collector;
  ValueBuffer value;
  EXPECT_EQ(nullptr, collector.GetFirstKey(value.data()));
  EXPECT_EQ(nullptr, collector.GetNextKey(value.data()));
  EXPECT_EQ('#', value.bytes[0]);  // nothing copied without a key
  ASSERT_NE(nullptr, collector.GetFailedKey());
  EXPECT_STREQ("", collector.GetFailedKey());
}

TEST(KTallyvar, KeysComeBackInOrderOfFirstInsertion) {
  KTallyvar collector;
  EXPECT_EQ(0, collector.SetKey("fpguid", "{G}"));
  EXPECT_EQ(0, collector.SetKey("hostname", "first"));
  EXPECT_EQ(0, collector.SetKey("Hostname", "case differs"));
  EXPECT_EQ(0, collector.SetKey("empty", nullptr));
  EXPECT_EQ(0, collector.SetKey("hostname", "second"));  // replaced in place

  const std::pair<std::string, std::string> expected[] = {
      {"fpguid", "{G}"}, {"hostname", "second"}, {"Hostname", "case differs"}, {"empty", ""}};
  ValueBuffer value;
  const char* name = collector.GetFirstKey(value.data());
  for (const auto& key : expected) {
    ASSERT_NE(nullptr, name) << "missing " << key.first;
    EXPECT_EQ(key.first, name);
    EXPECT_EQ(key.second, value.data());
    std::memset(value.bytes, '#', sizeof value.bytes);
    name = collector.GetNextKey(value.data());
  }
  EXPECT_EQ(nullptr, name);
  EXPECT_EQ(nullptr, collector.GetNextKey(value.data()));
}

TEST(KTallyvar, NullNameStoresNothing) {
  KTallyvar collector;
  EXPECT_EQ(1, collector.SetKey(nullptr, "x"));
  EXPECT_EQ(nullptr, collector.GetFirstKey(nullptr));
  EXPECT_EQ(0, collector.SetKey("a", "1"));
  EXPECT_EQ(1, collector.SetKey(nullptr, "x"));
  EXPECT_STREQ("a", collector.GetFirstKey(nullptr));
  EXPECT_EQ(nullptr, collector.GetNextKey(nullptr));
}

TEST(KTallyvar, AppendLeavesTheCursorAtTheEnd) {
  KTallyvar collector;
  collector.SetKey("a", "1");
  collector.SetKey("b", "2");
  // The append left the cursor null: the walk restarts only with GetFirstKey.
  EXPECT_EQ(nullptr, collector.GetNextKey(nullptr));
  EXPECT_STREQ("a", collector.GetFirstKey(nullptr));
  // A replacement leaves the cursor on the replaced key.
  collector.SetKey("a", "3");
  EXPECT_STREQ("b", collector.GetNextKey(nullptr));
}

// Values that do not fit the 256-byte buffer are cut to 255 bytes and
// reported as cut; nothing is written past the buffer.
TEST(KTallyvar, LongValuesAreCutToTheBuffer) {
  const struct {
    int length;
    bool cut;
  } cases[] = {{0, false}, {254, false}, {255, false}, {256, true}, {257, true}, {5000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE("value length " + std::to_string(c.length));
    std::string text(c.length, 'v');
    if (c.length > 0) text[0] = 'A';
    KTallyvar collector;
    collector.SetKey("k", text.c_str());
    collector.SetKey("next", "n");
    ValueBuffer value;
    bool truncated = !c.cut;
    ASSERT_STREQ("k", collector.GetFirstKey(value.data(), &truncated));
    EXPECT_EQ(c.cut, truncated);
    EXPECT_EQ(text.substr(0, KTallyvar::kValueSize - 1), value.data());
    EXPECT_TRUE(value.GuardIntact());
    ASSERT_STREQ("next", collector.GetNextKey(value.data(), &truncated));
    EXPECT_FALSE(truncated);
    EXPECT_STREQ("n", value.data());

    // The same holds for GetNextKey.
    KTallyvar second;
    second.SetKey("first", "");
    second.SetKey("k", text.c_str());
    ValueBuffer again;
    second.GetFirstKey(again.data());
    ASSERT_STREQ("k", second.GetNextKey(again.data(), &truncated));
    EXPECT_EQ(c.cut, truncated);
    EXPECT_EQ(text.substr(0, KTallyvar::kValueSize - 1), again.data());
    EXPECT_TRUE(again.GuardIntact());
  }
}

TEST(KTallyvar, ValuesSurviveXmlSpecialCharacters) {
  KTallyvar collector;
  const std::string tricky = "<a href=\"x\">&amp; 'q' \t\xC3\xA9";
  collector.SetKey("k&<>\"", tricky.c_str());
  ValueBuffer value;
  EXPECT_STREQ("k&<>\"", collector.GetFirstKey(value.data()));
  EXPECT_EQ(tricky, value.data());
}

}  // namespace
