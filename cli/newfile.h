// Writing a file that must not exist yet: the licence commands never
// overwrite a key or, without --force, a licence.
#ifndef TALLYVAR_CLI_NEWFILE_H_
#define TALLYVAR_CLI_NEWFILE_H_

#include <string>

#ifdef _WIN32
#include "win32/uniquehandle.h"
#endif

enum class NewFileResult { kWritten, kExists, kFailed };

enum class FileAccess {
  kOrdinary,   // as the user's defaults allow
  kOwnerOnly,  // POSIX mode 0600; on Windows a protected access list that
               // grants the current user alone (nothing inherited)
};

// Creates path and writes content to it, atomically refusing when the path
// exists (kExists, nothing touched). kFailed when it cannot be created or
// written; a partly written file is removed.
NewFileResult WriteNewFile(const std::string& path, const std::string& content, FileAccess access);

// Writes content to path, replacing a file that exists (for --force).
// False when it cannot be written.
bool OverwriteFile(const std::string& path, const std::string& content);

#ifdef _WIN32
// The security descriptor of kOwnerOnly: "D:P(A;;FA;;;SID)", a protected
// access list (nothing inherited from the folder) with one entry, full access
// for the current user. False when the user's SID cannot be read. (Wine
// keeps a file's access list only where the file system holds extended
// attributes, so the tests check the descriptor rather than read it back.)
bool OwnerOnlyDescriptor(LocalMemory* descriptor);
#endif

#endif  // TALLYVAR_CLI_NEWFILE_H_
