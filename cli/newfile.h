// Writing a file that must not exist yet: the licence commands never
// overwrite a key or, without --force, a licence.
#ifndef TALLYVAR_CLI_NEWFILE_H_
#define TALLYVAR_CLI_NEWFILE_H_

#include <string>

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
bool ReplaceFile(const std::string& path, const std::string& content);

#endif  // TALLYVAR_CLI_NEWFILE_H_
