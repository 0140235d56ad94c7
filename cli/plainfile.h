// Reading a small file that must be a plain file (a revocation list, the
// clock's marks) without ever waiting on it. A FIFO given where a file is
// expected would hold an ordinary open until some writer came; here it is
// opened without blocking and refused, as are a folder and a device.
#ifndef TALLYVAR_CLI_PLAINFILE_H_
#define TALLYVAR_CLI_PLAINFILE_H_

#include <cstddef>
#include <string>

#include "cli/sealedinput.h"

enum class FileLinks {
  kFollow,  // a symbolic link is read through, as any program would
  kRefuse,  // a symbolic link is kNotAFile: for a file of our own, whose
            // place nobody else should point elsewhere
};

// Reads the whole plain file at path, at most limit bytes: kRead,
// kNoSuchFile, kNotAFile (a folder, a FIFO, a device, a socket; with
// FileLinks::kRefuse a symbolic link), kTooLarge or kUnreadable.
FileStatus ReadPlainFile(const std::string& path, std::string* text, size_t limit, FileLinks links);

// The words for a status that is not kRead, as "PATH: WORDS" shows them.
const char* PlainFileText(FileStatus status);

#endif  // TALLYVAR_CLI_PLAINFILE_H_
