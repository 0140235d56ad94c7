// The dashboard's charts, drawn on the server as SVG to be set inline in a
// page: no script, no style attribute (the page's policy allows neither
// inline), only presentation attributes and classes the style sheet knows.
// Every text from the register is escaped. Pure functions of their input.
#ifndef TALLYVAR_DESK_CHART_H_
#define TALLYVAR_DESK_CHART_H_

#include <cstdint>
#include <string>
#include <vector>

#include "register/staff.h"

// Bars of the licences issued each day of the `days` days from `from` (a
// day's first second, UTC): one bar per day, the days without licences
// shown as gaps. Days outside the span are left out. The axis is labelled
// with the highest count and the first and last days.
std::string LicencesPerDaySvg(const std::vector<DayCount>& counts, int64_t from, int days);

// One row per customer, most seats used first, at most `rows` of them: a bar
// of seats used over a track of seats allowed, with "used of allowed".
std::string SeatsPerCustomerSvg(std::vector<CustomerSeats> customers, size_t rows);

#endif  // TALLYVAR_DESK_CHART_H_
