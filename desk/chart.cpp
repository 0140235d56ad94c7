#include "desk/chart.h"

#include <algorithm>

#include "desk/page.h"
#include "licence/utcstamp.h"

using namespace tallyvar::licence;

namespace {

const int kWidth = 720;
const int kPlotLeft = 40, kPlotTop = 10, kPlotHeight = 160;

// "YYYY-MM-DD" of a day's first second.
std::string Day(int64_t day) {
  const std::string stamp = FormatUtcStamp(day);
  return stamp.size() < 8 ? stamp : stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2);
}

std::string Number(int64_t n) { return std::to_string(n); }

std::string Svg(int height, const std::string& label, const std::string& body) {
  return "<svg class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + Number(kWidth) + " " +
         Number(height) + "\" width=\"" + Number(kWidth) + "\" height=\"" + Number(height) +
         "\" role=\"img\" aria-label=\"" + HtmlEscape(label) + "\">\n" + body + "</svg>\n";
}

std::string Text(int x, int y, const char* anchor, const std::string& text) {
  return "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\" text-anchor=\"" + anchor + "\">" + HtmlEscape(text) +
         "</text>\n";
}

}  // namespace

std::string LicencesPerDaySvg(const std::vector<DayCount>& counts, int64_t from, int days) {
  if (days < 1) days = 1;
  std::vector<int64_t> perDay(static_cast<size_t>(days), 0);
  for (const DayCount& c : counts) {
    if (c.day < from) continue;
    const int64_t index = (c.day - from) / kSecondsPerDay;
    if (index < days) perDay[static_cast<size_t>(index)] += c.count;
  }
  const int64_t top = std::max<int64_t>(1, *std::max_element(perDay.begin(), perDay.end()));
  const int plotWidth = kWidth - kPlotLeft - 10;
  const double step = static_cast<double>(plotWidth) / days;
  const int bottom = kPlotTop + kPlotHeight;
  std::string body;
  body += "<line class=\"axis\" x1=\"" + Number(kPlotLeft) + "\" y1=\"" + Number(bottom) + "\" x2=\"" +
          Number(kPlotLeft + plotWidth) + "\" y2=\"" + Number(bottom) + "\" stroke=\"#52606d\"/>\n";
  body += Text(kPlotLeft - 6, kPlotTop + 10, "end", Number(top));
  body += Text(kPlotLeft - 6, bottom, "end", "0");
  int64_t total = 0;
  for (int d = 0; d < days; ++d) {
    const int64_t n = perDay[static_cast<size_t>(d)];
    total += n;
    if (n == 0) continue;
    const int height = static_cast<int>(n * kPlotHeight / top);
    const int x = kPlotLeft + static_cast<int>(d * step);
    const int width = std::max(1, static_cast<int>(step) - 1);
    body += "<rect class=\"bar\" x=\"" + Number(x) + "\" y=\"" + Number(bottom - height) + "\" width=\"" +
            Number(width) + "\" height=\"" + Number(height) + "\" fill=\"#1f5f9e\"><title>" +
            Day(from + d * kSecondsPerDay) + ": " + Number(n) + (n == 1 ? " licence" : " licences") +
            "</title></rect>\n";
  }
  body += Text(kPlotLeft, bottom + 18, "start", Day(from));
  body += Text(kPlotLeft + plotWidth, bottom + 18, "end", Day(from + (days - 1) * kSecondsPerDay));
  return Svg(bottom + 26,
             "Licences issued per day, " + Day(from) + " to " + Day(from + (days - 1) * kSecondsPerDay) + ": " +
                 Number(total) + " in all",
             body);
}

std::string SeatsPerCustomerSvg(std::vector<CustomerSeats> customers, size_t rows) {
  std::stable_sort(customers.begin(), customers.end(),
                   [](const CustomerSeats& a, const CustomerSeats& b) { return a.used > b.used; });
  if (customers.size() > rows) customers.resize(rows);
  const int rowHeight = 24, nameWidth = 220, barLeft = nameWidth + 10, barWidth = kWidth - barLeft - 110;
  int64_t most = 1;
  for (const CustomerSeats& c : customers) most = std::max({most, c.allowed, c.used});
  std::string body;
  int y = 4;
  for (const CustomerSeats& c : customers) {
    // Names are cut to fit by characters of UTF-8 text, never inside one.
    std::string name = c.customer;
    if (name.size() > 30) {
      size_t cut = 30;
      while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
      name = name.substr(0, cut) + "\xE2\x80\xA6";
    }
    const int track = static_cast<int>(c.allowed * barWidth / most);
    const int used = static_cast<int>(c.used * barWidth / most);
    body += Text(nameWidth, y + 16, "end", name);
    body += "<rect class=\"track\" x=\"" + Number(barLeft) + "\" y=\"" + Number(y + 4) + "\" width=\"" +
            Number(track) + "\" height=\"16\" fill=\"#e1e6eb\"/>\n";
    body += "<rect class=\"bar\" x=\"" + Number(barLeft) + "\" y=\"" + Number(y + 4) + "\" width=\"" + Number(used) +
            "\" height=\"16\" fill=\"#1f5f9e\"><title>" + HtmlEscape(c.customer) + ": " + Number(c.used) + " of " +
            Number(c.allowed) + " seats</title></rect>\n";
    body += Text(barLeft + std::max(track, used) + 6, y + 16, "start", Number(c.used) + " of " + Number(c.allowed));
    y += rowHeight;
  }
  if (customers.empty()) body += Text(kWidth / 2, 20, "middle", "No entitlements yet");
  return Svg(std::max(y + 4, 30), "Seats used per customer", body);
}
