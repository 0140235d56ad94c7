// Every file the command line writes goes through here, so that a write that
// fails never costs the user a file: the content goes to a temporary file
// beside the target, is flushed to the disk, and only then is renamed to the
// target's name in one step. A full disk, a killed process or a pulled plug
// leaves either the old file or the new one, never a part of either; the
// only file ever removed is that temporary one, which we made. A target that
// is no plain file (a device node, a folder) is never replaced.
#ifndef TALLYVAR_CLI_NEWFILE_H_
#define TALLYVAR_CLI_NEWFILE_H_

#include <string>

#ifdef _WIN32
#include "win32/uniquehandle.h"
#endif

enum class NewFileResult {
  kWritten,
  kExists,     // WriteNewFile: the path exists; nothing touched
  kNotAFile,   // OverwriteFile: the path is a device, a folder, ...; nothing touched
  kFailed,     // could not be written; the target is as it was
};

enum class FileAccess {
  kOrdinary,   // as the user's defaults allow
  kOwnerOnly,  // POSIX mode 0600; on Windows a protected access list that
               // grants the current user alone (nothing inherited)
};

// Writes content to path, which must not exist: kExists when it does, also
// when it appears while the content is written (the final rename refuses to
// replace anything).
NewFileResult WriteNewFile(const std::string& path, const std::string& content, FileAccess access);

// Writes content to path, replacing a plain file that exists (for --force;
// POSIX: the new file keeps the old one's mode).
NewFileResult OverwriteFile(const std::string& path, const std::string& content);

// Whether WriteNewFile (replace false) or OverwriteFile (replace true) could
// write path now, by making and removing a temporary file beside it: for a
// command that must know before it does what cannot be undone. kWritten
// when it could; kExists, kNotAFile or kFailed as those would say.
NewFileResult CheckNewFile(const std::string& path, bool replace);

// "exists; ..." is each command's own; the words for the other failures.
const char* NewFileText(NewFileResult result);

#ifdef _WIN32
// The security descriptor of kOwnerOnly: "D:P(A;;FA;;;SID)", a protected
// access list (nothing inherited from the folder) with one entry, full access
// for the current user. False when the user's SID cannot be read. (Wine
// keeps a file's access list only where the file system holds extended
// attributes, so the tests check the descriptor rather than read it back.)
bool OwnerOnlyDescriptor(LocalMemory* descriptor);
#endif

#endif  // TALLYVAR_CLI_NEWFILE_H_
