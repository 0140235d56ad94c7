#include "licence/utcstamp.h"

#include <gtest/gtest.h>

using namespace tallyvar::licence;

namespace {

TEST(UtcStamp, ReadsAndWritesTheCalendar) {
  struct Case {
    const char* stamp;
    int64_t seconds;
  };
  const Case cases[] = {
      {"19700101-000000", 0},
      {"19691231-235959", -1},
      {"20000229-120000", 951825600},   // a leap day of a year divisible by 400
      {"20240229-000000", 1709164800},
      {"20240301-000000", 1709251200},  // the day after a leap day
      {"20380119-031408", 2147483648},  // past 32-bit seconds
      {"99991231-235959", 253402300799},
      {"00000101-000000", -62167219200},
  };
  for (const Case& c : cases) {
    int64_t seconds = 7;
    EXPECT_TRUE(ParseUtcStamp(c.stamp, &seconds)) << c.stamp;
    EXPECT_EQ(seconds, c.seconds) << c.stamp;
    EXPECT_EQ(FormatUtcStamp(c.seconds), c.stamp) << c.seconds;
  }
  EXPECT_EQ(FormatUtcStamp(253402300800), "");  // year 10000
}

TEST(UtcStamp, RefusesImpossibleAndMisspeltStamps) {
  for (const char* text : {"20270229-000000", "21000229-000000", "20240230-000000", "20241301-000000",
                           "20240001-000000", "20240100-000000", "20240101-240000", "20240101-236000",
                           "20240101-235960", "20240101 000000", "2024010-1000000", "20240101-00000",
                           "20240101-0000000", "+0240101-000000", "2024-01-01", ""}) {
    int64_t seconds = 7;
    EXPECT_FALSE(ParseUtcStamp(text, &seconds)) << text;
    EXPECT_EQ(seconds, 7) << text;
  }
}

TEST(UtcStamp, ReadsIsoDays) {
  int64_t seconds = 0;
  EXPECT_TRUE(ParseIsoDate("2028-02-29", &seconds));
  EXPECT_EQ(FormatUtcStamp(seconds), "20280229-000000");
  for (const char* text : {"2027-02-29", "2028-2-29", "20280229", "2028-02-29 ", "2028/02/29"})
    EXPECT_FALSE(ParseIsoDate(text, &seconds)) << text;
}

}  // namespace
