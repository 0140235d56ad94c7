// The time the licence commands take as now: the clock's, or --now's.
#include <ctime>

#include "cli/licence_commands.h"

int64_t TimeNow(bool given, int64_t now) { return given ? now : static_cast<int64_t>(std::time(nullptr)); }
