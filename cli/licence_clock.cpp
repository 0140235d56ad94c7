// The time the licence commands take as now: the clock's, or --now's.
#include <ctime>

#include "cli/licence_commands.h"
#include "licence/utcstamp.h"

using namespace tallyvar::licence;

bool TimeNow(bool given, const std::string& text, int64_t* now) {
  if (given) return ParseUtcStamp(text, now);
  *now = static_cast<int64_t>(std::time(nullptr));
  return true;
}
