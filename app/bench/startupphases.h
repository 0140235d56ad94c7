// Phase marks on the road from process creation to the filled window, for
// the start-up benchmark (scripts/bench-startup PHASES=1). The window and its
// yardstick, bare_dialog, carry the same marks, so that their tables compare.
//
// Only a build configured with TALLYVAR_STARTUP_PHASES=ON records anything;
// in every other build both macros expand to nothing, so the program neither
// reads the environment nor writes a file. In the phases build,
// TALLYVAR_PHASE(name) records the milliseconds since the process was
// created, and TALLYVAR_PHASES_WRITE() writes the marks so far, one
// "<name> <ms>" line each, to the file named by TALLYVAR_PHASES_FILE (when
// set). That build also enters the program through startupentry.cpp, which
// marks "entry" before the C and C++ runtimes start. One thread only; marks
// beyond the table's room are dropped.
#ifndef TALLYVAR_APP_BENCH_STARTUPPHASES_H_
#define TALLYVAR_APP_BENCH_STARTUPPHASES_H_

#if defined(TALLYVAR_STARTUP_PHASES) && defined(_WIN32)

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "win32/processclock.h"

namespace startup_phases {

struct Mark {
  const char* name;
  double ms;
};

// Constant-initialised: usable from the entry point, before any constructor.
struct Table {
  Mark marks[64];
  int count;
};

inline Table& Marks() {
  static Table table;
  return table;
}

inline void Record(const char* name) {
  Table& table = Marks();
  if (table.count < 64) table.marks[table.count++] = {name, MsSinceCreation(GetCurrentProcess())};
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

#endif  // TALLYVAR_APP_BENCH_STARTUPPHASES_H_
