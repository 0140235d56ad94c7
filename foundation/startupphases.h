// Phase marks on the road from process start to the filled fingerprint, for
// the start-up benchmark (scripts/bench-startup PHASES=1).
//
// Only a build configured with TALLYVAR_STARTUP_PHASES=ON records anything;
// in every other build both macros expand to nothing, so the product neither
// reads the environment nor writes a file. In the phases build,
// TALLYVAR_PHASE(name) records the milliseconds since the process was
// created, and TALLYVAR_PHASES_WRITE() writes the marks so far, one
// "<name> <ms>" line each, to the file named by TALLYVAR_PHASES_FILE (when
// set). One thread only; marks beyond the table's room are dropped.
#ifndef TALLYVAR_FOUNDATION_STARTUPPHASES_H_
#define TALLYVAR_FOUNDATION_STARTUPPHASES_H_

#if defined(TALLYVAR_STARTUP_PHASES) && defined(_WIN32)

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace startup_phases {

struct Mark {
  const char* name;
  double ms;
};

struct Table {
  Mark marks[64];
  int count = 0;
};

inline Table& Marks() {
  static Table table;
  return table;
}

inline double MsSinceProcessCreation() {
  FILETIME created, exited, kernel, user, now;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER from, to;
  from.LowPart = created.dwLowDateTime;
  from.HighPart = created.dwHighDateTime;
  to.LowPart = now.dwLowDateTime;
  to.HighPart = now.dwHighDateTime;
  return static_cast<double>(to.QuadPart - from.QuadPart) / 10000.0;  // 100 ns units
}

inline void Record(const char* name) {
  Table& table = Marks();
  if (table.count < 64) table.marks[table.count++] = {name, MsSinceProcessCreation()};
}

inline void Write() {
  const char* path = std::getenv("TALLYVAR_PHASES_FILE");
  if (path == nullptr || *path == '\0') return;
  std::FILE* file = std::fopen(path, "w");
  if (file == nullptr) return;
  const Table& table = Marks();
  for (int i = 0; i < table.count; ++i) std::fprintf(file, "%s %.1f\n", table.marks[i].name, table.marks[i].ms);
  std::fclose(file);
}

}  // namespace startup_phases

#define TALLYVAR_PHASE(name) ::startup_phases::Record(name)
#define TALLYVAR_PHASES_WRITE() ::startup_phases::Write()

#else

#define TALLYVAR_PHASE(name) ((void)0)
#define TALLYVAR_PHASES_WRITE() ((void)0)

#endif

#endif  // TALLYVAR_FOUNDATION_STARTUPPHASES_H_
