// The time the licence commands take as now, and the per-user marks: the
// latest time each licence was verified by the clock, and the newest issue
// time of each vendor key's revocation list seen.
//
// A mark is a file in the user's state folder (Windows:
// %LOCALAPPDATA%\tallyvar; elsewhere $XDG_STATE_HOME/tallyvar, by default
// ~/.local/state/tallyvar), clock-SERIAL or revoked-KEYID, holding one line,
// yyyymmdd-hhmmss (UTC). One file per serial or key, so that two licences
// verified at once never race for one file, and a damaged file costs one
// mark only. It is a deterrent for honest users and no more: the user owns
// the file and can delete it. So a mark that cannot be read (garbage, a
// symbolic link, a pipe, a folder) never turns a check off quietly: it is
// named in a warning and rebuilt, and a link is removed, never read or
// written through; a folder that cannot be removed stops the check with a
// message that says how to recover.
#include <cstdlib>
#include <ctime>

#include "cli/licence_commands.h"
#include "cli/lineescape.h"
#include "cli/newfile.h"
#include "cli/plainfile.h"
#include "cli/sealedinput.h"
#include "cli/subcommand.h"
#include "licence/utcstamp.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const char kClockPrefix[] = "clock-";
const char kListPrefix[] = "revoked-";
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

// What is at a mark's place.
enum class Place { kNothing, kFile, kLink, kFolder, kOther };

Place PlaceOf(const std::string& path) {
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Place::kNothing;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return Place::kLink;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Place::kFolder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return Place::kOther;
  return Place::kFile;
#else
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return errno == ENOENT ? Place::kNothing : Place::kOther;
  if (S_ISLNK(info.st_mode)) return Place::kLink;
  if (S_ISDIR(info.st_mode)) return Place::kFolder;
  return S_ISREG(info.st_mode) ? Place::kFile : Place::kOther;
#endif
}

bool RemoveFolder(const std::string& path) {
#ifdef _WIN32
  return RemoveDirectoryA(path.c_str()) != 0;
#else
  return rmdir(path.c_str()) == 0;
#endif
}

// Removes a link or another non-file (the link itself, never its target).
bool RemoveEntry(const std::string& path) {
#ifdef _WIN32
  return DeleteFileA(path.c_str()) != 0 || RemoveDirectoryA(path.c_str()) != 0;
#else
  return unlink(path.c_str()) == 0;
#endif
}

// The mark in the file `name` of the state folder. what: the mark's name in
// messages; stops: what a mark that cannot be rebuilt stops.
ClockMark LoadMark(CommandContext& context, const std::string& name, const char* what, const char* stops) {
  ClockMark mark;
  const std::string folder = StateFolder();
  if (folder.empty()) {
    context.Warn(std::string("no folder for ") + what +
                 " (neither XDG_STATE_HOME nor HOME, or LOCALAPPDATA on Windows, is set): " + stops +
                 " is not checked against earlier runs");
    return mark;
  }
  mark.folder = folder;
  mark.path = folder + kSeparator + name;
  const std::string shown = EscapeText(mark.path, EscapeAs::kValue);
  std::string problem;
  switch (PlaceOf(mark.path)) {
    case Place::kNothing: return mark;
    case Place::kLink:
      problem = "is a symbolic link, which is never followed";
      if (!RemoveEntry(mark.path)) problem.clear();
      break;
    case Place::kFolder:
      problem = "was an empty folder";
      if (!RemoveFolder(mark.path)) problem.clear();
      break;
    case Place::kOther:
      problem = "is not a file (a pipe, a socket or a device)";
      if (!RemoveEntry(mark.path)) problem.clear();
      break;
    case Place::kFile: {
      std::string text;
      const FileStatus status = ReadPlainFile(mark.path, &text, kMaxMarkBytes, FileLinks::kRefuse);
      if (status == FileStatus::kRead) {
        if (!text.empty() && text.back() == '\n') text.pop_back();
        if (!text.empty() && text.back() == '\r') text.pop_back();
        mark.known = tallyvar::licence::ParseUtcStamp(text, &mark.seen);
      }
      if (mark.known) return mark;
      if (status == FileStatus::kNoSuchFile) return mark;
      problem = "is damaged (not one time in its one form)";
      break;
    }
  }
  if (problem.empty()) {
    // Neither read nor removed: the check cannot be made, and is not
    // skipped either.
    mark.blocked = shown + ": " + what + " is not a file and cannot be removed (a folder with files in it?), so " +
                   stops + " cannot be checked; remove it and run again";
    return mark;
  }
  context.Warn(shown + ": " + what + " " + problem + "; it is rebuilt from now, and " + stops +
               " is checked again from the next run");
  return mark;
}

}  // namespace

int64_t TimeNow(bool given, int64_t now) { return given ? now : static_cast<int64_t>(std::time(nullptr)); }

ClockMark LoadClockMark(CommandContext& context, const std::string& serial) {
  return LoadMark(context, kClockPrefix + serial, "the clock's mark", "the clock");
}

ClockMark LoadListMark(CommandContext& context, const std::string& keyId) {
  return LoadMark(context, kListPrefix + keyId, "the revocation lists' mark", "the list's age");
}

void SaveClockMark(CommandContext& context, const ClockMark& mark, int64_t now) {
  if (mark.path.empty() || !mark.blocked.empty() || (mark.known && mark.seen >= now)) return;
  NewFileResult result = NewFileResult::kFailed;
  if (MakeFolders(mark.folder))
    result = OverwriteFile(mark.path, tallyvar::licence::FormatUtcStamp(now) + "\n");
  if (result != NewFileResult::kWritten)
    context.Warn(EscapeText(mark.path, EscapeAs::kValue) + ": the mark " + NewFileText(result));
}
