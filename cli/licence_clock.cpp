// The time the licence commands take as now, and the per-user mark of the
// latest time each licence was verified by the clock.
//
// The mark of a licence is the file clock-SERIAL in the user's state folder
// (Windows: %LOCALAPPDATA%\tallyvar; elsewhere $XDG_STATE_HOME/tallyvar,
// by default ~/.local/state/tallyvar), holding one line, yyyymmdd-hhmmss
// (UTC). One file per serial, so that two licences verified at once never
// race for one file, and a damaged file costs one licence's mark only. It is
// a deterrent for honest users and no more: the user owns the file and can
// delete it.
#include <cstdlib>
#include <ctime>

#include "cli/licence_commands.h"
#include "cli/lineescape.h"
#include "cli/newfile.h"
#include "cli/sealedinput.h"
#include "cli/subcommand.h"
#include "licence/utcstamp.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <sys/stat.h>
#endif

namespace {

const char kMarkPrefix[] = "clock-";
// "yyyymmdd-hhmmss" and a line end (CRLF at most); anything longer is damaged.
const size_t kMaxMarkBytes = 17;

#ifdef _WIN32
const char kSeparator = '\\';
#else
const char kSeparator = '/';
#endif

// The user's state folder for tallyvar, or "" when the environment names none.
std::string StateFolder() {
#ifdef _WIN32
  const char* local = std::getenv("LOCALAPPDATA");
  if (local == nullptr || *local == '\0') return std::string();
  return std::string(local) + "\\tallyvar";
#else
  // The XDG rule: a relative $XDG_STATE_HOME is invalid and ignored.
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/tallyvar";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return std::string();
  return std::string(home) + "/.local/state/tallyvar";
#endif
}

bool MakeFolder(const std::string& path) {
#ifdef _WIN32
  return CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
#else
  return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
#endif
}

// Makes the folder and those above it that are missing.
bool MakeFolders(const std::string& path) {
  for (size_t at = path.find(kSeparator, 1); at != std::string::npos; at = path.find(kSeparator, at + 1))
    if (at > 0 && path[at - 1] != ':') MakeFolder(path.substr(0, at));
  return MakeFolder(path);
}

}  // namespace

int64_t TimeNow(bool given, int64_t now) { return given ? now : static_cast<int64_t>(std::time(nullptr)); }

ClockMark LoadClockMark(CommandContext& context, const std::string& serial) {
  ClockMark mark;
  const std::string folder = StateFolder();
  if (folder.empty()) {
    context.Warn("no folder for the clock's mark (neither XDG_STATE_HOME nor HOME, or LOCALAPPDATA on "
                 "Windows, is set): the clock is not checked against earlier runs");
    return mark;
  }
  mark.folder = folder;
  mark.path = folder + kSeparator + kMarkPrefix + serial;
  std::string text;
  const FileStatus status = ReadInputFile(mark.path.c_str(), &text, kMaxMarkBytes);
  if (status == FileStatus::kNoSuchFile) return mark;
  if (status == FileStatus::kRead) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    mark.known = tallyvar::licence::ParseUtcStamp(text, &mark.seen);
  }
  if (!mark.known)
    context.Warn(EscapeText(mark.path, EscapeAs::kValue) +
                 ": the clock's mark is damaged (not one time in its one form); it is rebuilt from now");
  return mark;
}

void SaveClockMark(CommandContext& context, const ClockMark& mark, int64_t now) {
  if (mark.path.empty() || (mark.known && mark.seen >= now)) return;
  NewFileResult result = NewFileResult::kFailed;
  if (MakeFolders(mark.folder))
    result = OverwriteFile(mark.path, tallyvar::licence::FormatUtcStamp(now) + "\n");
  if (result != NewFileResult::kWritten)
    context.Warn(EscapeText(mark.path, EscapeAs::kValue) + ": the clock's mark " + NewFileText(result));
}
