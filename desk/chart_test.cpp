// The dashboard's charts: the bars where the counts put them, every text
// escaped, and nothing the page's policy would refuse.
#include "desk/chart.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

const int64_t kDay = 86400;
const int64_t kFrom = 1800000000 / kDay * kDay;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(LicencesPerDaySvg, OneBarPerDayWithLicencesScaledToTheHighest) {
  const std::vector<DayCount> counts = {
      {kFrom - kDay, 50},      // before the span: left out
      {kFrom, 2},              // the first day
      {kFrom + 10 * kDay, 4},  // the highest: the full height
      {kFrom + 89 * kDay, 1},  // the last day
      {kFrom + 90 * kDay, 9},  // after the span: left out
  };
  const std::string svg = LicencesPerDaySvg(counts, kFrom, 90);
  EXPECT_EQ(3u, Count(svg, "<rect class=\"bar\""));
  EXPECT_NE(std::string::npos, svg.find("height=\"160\" fill")) << svg;  // 4 of 4
  EXPECT_NE(std::string::npos, svg.find("height=\"80\" fill")) << svg;   // 2 of 4
  EXPECT_NE(std::string::npos, svg.find("height=\"40\" fill")) << svg;   // 1 of 4
  EXPECT_NE(std::string::npos, svg.find(": 7 in all")) << svg;
  EXPECT_NE(std::string::npos, svg.find(">4</text>")) << svg;  // the axis names the highest
  EXPECT_EQ(std::string::npos, svg.find("style=")) << svg;
  EXPECT_EQ(std::string::npos, svg.find("<script")) << svg;
}

TEST(LicencesPerDaySvg, NoLicencesIsAnEmptyChartNotADivisionByZero) {
  const std::string svg = LicencesPerDaySvg({}, kFrom, 90);
  EXPECT_EQ(0u, Count(svg, "<rect"));
  EXPECT_NE(std::string::npos, svg.find(": 0 in all"));
}

TEST(SeatsPerCustomerSvg, CustomersEscapedMostUsedFirstAndCut) {
  const std::vector<CustomerSeats> customers = {
      {"Small & Co", 1, 10},
      {"<script>alert(1)</script>", 8, 10},
      {"Third", 0, 5},
  };
  const std::string svg = SeatsPerCustomerSvg(customers, 2);
  EXPECT_EQ(std::string::npos, svg.find("<script")) << svg;
  EXPECT_NE(std::string::npos, svg.find("&lt;script&gt;alert(1)&lt;/script&gt;")) << svg;
  EXPECT_NE(std::string::npos, svg.find("Small &amp; Co")) << svg;
  EXPECT_LT(svg.find("&lt;script"), svg.find("Small &amp;")) << svg;  // 8 used before 1 used
  EXPECT_EQ(std::string::npos, svg.find("Third")) << svg;             // beyond the rows asked
  EXPECT_NE(std::string::npos, svg.find(">8 of 10</text>")) << svg;
}

TEST(SeatsPerCustomerSvg, ALongNameIsCutBetweenCharactersNotInsideOne) {
  const std::string name = std::string(29, 'a') + "\xC3\xA9\xC3\xA9";  // byte 30 is inside the first é
  const std::string svg = SeatsPerCustomerSvg({{name, 1, 1}}, 5);
  EXPECT_NE(std::string::npos, svg.find(std::string(29, 'a') + "\xE2\x80\xA6")) << svg;
  EXPECT_EQ(std::string::npos, svg.find("\xEF\xBF\xBD")) << svg;  // no broken sequence replaced
}

}  // namespace
