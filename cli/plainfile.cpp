#include "cli/plainfile.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

FileStatus ReadPlainFile(const std::string& path, std::string* text, size_t limit, FileLinks links) {
  text->clear();
#ifdef _WIN32
  // Windows has no FIFO in the file system; a folder, a device name or a
  // link (a reparse point) is told by the attributes.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileStatus::kNoSuchFile
                                                                         : FileStatus::kUnreadable;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_DEVICE) ||
      (links == FileLinks::kRefuse && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)))
    return FileStatus::kNotAFile;
  return ReadInputFile(path.c_str(), text, limit);
#else
  const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links == FileLinks::kRefuse ? O_NOFOLLOW : 0);
  const int fd = open(path.c_str(), flags);
  if (fd < 0) {
    if (errno == ENOENT) return FileStatus::kNoSuchFile;
    return errno == ELOOP ? FileStatus::kNotAFile : FileStatus::kUnreadable;
  }
  struct stat info;
  FileStatus status = FileStatus::kRead;
  if (fstat(fd, &info) != 0) {
    status = FileStatus::kUnreadable;
  } else if (!S_ISREG(info.st_mode)) {
    status = FileStatus::kNotAFile;
  } else {
    char chunk[64 * 1024];
    for (;;) {
      const ssize_t got = read(fd, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        status = FileStatus::kUnreadable;
        break;
      }
      if (got == 0) break;
      if (text->size() + static_cast<size_t>(got) > limit) {
        status = FileStatus::kTooLarge;
        break;
      }
      text->append(chunk, static_cast<size_t>(got));
    }
  }
  close(fd);
  return status;
#endif
}

const char* PlainFileText(FileStatus status) {
  switch (status) {
    case FileStatus::kRead: return "read";
    case FileStatus::kNoSuchFile: return "no such file";
    case FileStatus::kNotAFile: return "is not a plain file (a folder, a pipe or a device)";
    case FileStatus::kTooLarge: return "is larger than it can be";
    case FileStatus::kUnreadable: break;
  }
  return "cannot be read";
}
