// Times as the fingerprint and the licence write them: "yyyymmdd-hhmmss",
// read as UTC, counted in seconds since 1970-01-01 00:00:00 (the proleptic
// Gregorian calendar; leap seconds do not exist here).
#ifndef TALLYVAR_LICENCE_UTCSTAMP_H_
#define TALLYVAR_LICENCE_UTCSTAMP_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace tallyvar::licence {

constexpr int64_t kSecondsPerDay = 24 * 60 * 60;

// Seconds of a "yyyymmdd-hhmmss" stamp. False for any other text, for an
// impossible date (20270229) or time (246000); *seconds is then unchanged.
bool ParseUtcStamp(std::string_view text, int64_t* seconds);

// The "yyyymmdd-hhmmss" stamp of seconds, for years 0000 to 9999. Outside
// them "" (nothing else could be read back).
std::string FormatUtcStamp(int64_t seconds);

// Seconds of the first moment of a "YYYY-MM-DD" day. False for any other
// text or an impossible date.
bool ParseIsoDate(std::string_view text, int64_t* seconds);

}  // namespace tallyvar::licence

#endif  // TALLYVAR_LICENCE_UTCSTAMP_H_
