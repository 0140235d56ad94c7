// Milliseconds on the platform's wall clock, for start-up timing: a FILETIME
// counts 100 ns ticks since 1601-01-01 UTC, here turned into milliseconds in
// one place.
#ifndef TALLYVAR_WIN32_PROCESSCLOCK_H_
#define TALLYVAR_WIN32_PROCESSCLOCK_H_

#include <windows.h>

// Milliseconds since 1601-01-01 UTC. A double keeps 0.1 ms exact for
// centuries to come.
inline double FileTimeMs(const FILETIME& time) {
  ULARGE_INTEGER ticks;
  ticks.LowPart = time.dwLowDateTime;
  ticks.HighPart = time.dwHighDateTime;
  return static_cast<double>(ticks.QuadPart) / 10000.0;
}

// Now, in milliseconds since 1601-01-01 UTC.
inline double NowMs() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return FileTimeMs(now);
}

// Milliseconds from the creation of `process` (opened with at least
// PROCESS_QUERY_LIMITED_INFORMATION) to now; -1 when the platform does not
// tell.
inline double MsSinceCreation(HANDLE process) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return -1;
  return NowMs() - FileTimeMs(created);
}

#endif  // TALLYVAR_WIN32_PROCESSCLOCK_H_
