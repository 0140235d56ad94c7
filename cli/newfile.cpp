#include "cli/newfile.h"

#include <cerrno>
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <sddl.h>
#else
#include <fcntl.h>
#include <stdio.h>  // renameat2, RENAME_NOREPLACE (glibc)
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef _WIN32

bool OwnerOnlyDescriptor(LocalMemory* descriptor) {
  KernelHandle token;
  {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
    token.Reset(raw);
  }
  char buffer[256];
  DWORD size = 0;
  if (!GetTokenInformation(token.Get(), TokenUser, buffer, sizeof buffer, &size)) return false;
  char* sidText = nullptr;
  if (!ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sidText))
    return false;
  LocalMemory sidOwner(sidText);
  const std::string sddl = std::string("D:P(A;;FA;;;") + sidText + ")";
  PSECURITY_DESCRIPTOR made = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &made,
                                                            nullptr))
    return false;
  descriptor->Reset(made);
  return true;
}

#endif

namespace {

// Tries a few names beside the target, in case one is left from a process
// with the same id that was killed mid-write.
const int kTemporaryNameTries = 16;

std::string TemporaryName(const std::string& path, int attempt, unsigned long processId) {
  return path + ".tmp" + std::to_string(processId) + "-" + std::to_string(attempt);
}

#ifdef _WIN32

// Creates a fresh temporary file beside path holding content, flushed.
// "" on failure (nothing left behind).
std::string WriteTemporary(const std::string& path, const std::string& content, FileAccess access) {
  LocalMemory descriptor;
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, FALSE};
  if (access == FileAccess::kOwnerOnly) {
    if (!OwnerOnlyDescriptor(&descriptor)) return std::string();
    attributes.lpSecurityDescriptor = descriptor.Get();
  }
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    const std::string temporary = TemporaryName(path, attempt, GetCurrentProcessId());
    KernelHandle file(CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      return std::string();
    }
    DWORD written = 0;
    const bool ok = WriteFile(file.Get(), content.data(), static_cast<DWORD>(content.size()),
                              &written, nullptr) &&
                    written == content.size() && FlushFileBuffers(file.Get());
    file.Reset();
    if (ok) return temporary;
    DeleteFileA(temporary.c_str());
    return std::string();
  }
  return std::string();
}

// kExists, kNotAFile, or kWritten for a plain file or no file at all.
NewFileResult Existing(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return NewFileResult::kWritten;
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return NewFileResult::kNotAFile;
  return NewFileResult::kExists;
}

NewFileResult Place(const std::string& temporary, const std::string& path, bool replace) {
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (MoveFileExA(temporary.c_str(), path.c_str(), flags)) return NewFileResult::kWritten;
  const DWORD error = GetLastError();
  DeleteFileA(temporary.c_str());
  return !replace && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
             ? NewFileResult::kExists
             : NewFileResult::kFailed;
}

#else

bool WriteAll(int fd, const std::string& content) {
  for (size_t done = 0; done < content.size();) {
    const ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Creates a fresh temporary file beside path holding content, flushed, with
// mode (not masked when owner-only). "" on failure (nothing left behind).
std::string WriteTemporary(const std::string& path, const std::string& content, mode_t mode,
                           bool exactMode) {
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    const std::string temporary = TemporaryName(path, attempt, static_cast<unsigned long>(getpid()));
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::string();
    }
    // The mode of a new file is masked by the umask; an owner-only file is
    // owner-only whatever the umask says.
    bool ok = (!exactMode || fchmod(fd, mode) == 0) && WriteAll(fd, content) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok) return temporary;
    unlink(temporary.c_str());
    return std::string();
  }
  return std::string();
}

// kExists (with *status), kNotAFile, or kWritten for no file at all.
NewFileResult Existing(const std::string& path, struct stat* status) {
  if (stat(path.c_str(), status) != 0) return NewFileResult::kWritten;
  return S_ISREG(status->st_mode) ? NewFileResult::kExists : NewFileResult::kNotAFile;
}

// Gives temporary the name path: without replace, refusing any file there
// (RENAME_NOREPLACE, or a hard link where the file system lacks it).
NewFileResult Place(const std::string& temporary, const std::string& path, bool replace) {
  int rc = 0;
  bool renamed = false;
  if (replace) {
    rc = rename(temporary.c_str(), path.c_str());
    renamed = rc == 0;
  } else {
    rc = renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
    renamed = rc == 0;
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) rc = link(temporary.c_str(), path.c_str());
  }
  const int error = errno;
  // After a link, or a failure, the temporary name is still ours to remove;
  // after a rename it names nothing of ours any more.
  if (!renamed) unlink(temporary.c_str());
  if (rc != 0) return !replace && error == EEXIST ? NewFileResult::kExists : NewFileResult::kFailed;
  // The new name lasts a crash only once its folder is on the disk too.
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);  // best effort: some file systems refuse a folder's fsync
    close(fd);
  }
  return NewFileResult::kWritten;
}

#endif

}  // namespace

NewFileResult WriteNewFile(const std::string& path, const std::string& content, FileAccess access) {
#ifdef _WIN32
  if (Existing(path) != NewFileResult::kWritten) return NewFileResult::kExists;
  const std::string temporary = WriteTemporary(path, content, access);
#else
  struct stat status;
  if (Existing(path, &status) != NewFileResult::kWritten) return NewFileResult::kExists;
  const bool ownerOnly = access == FileAccess::kOwnerOnly;
  const std::string temporary = WriteTemporary(path, content, ownerOnly ? 0600 : 0644, ownerOnly);
#endif
  if (temporary.empty()) return NewFileResult::kFailed;
  return Place(temporary, path, false);
}

NewFileResult OverwriteFile(const std::string& path, const std::string& content) {
#ifdef _WIN32
  if (Existing(path) == NewFileResult::kNotAFile) return NewFileResult::kNotAFile;
  const std::string temporary = WriteTemporary(path, content, FileAccess::kOrdinary);
#else
  struct stat status;
  const NewFileResult existing = Existing(path, &status);
  if (existing == NewFileResult::kNotAFile) return NewFileResult::kNotAFile;
  const bool keepMode = existing == NewFileResult::kExists;
  const std::string temporary =
      WriteTemporary(path, content, keepMode ? status.st_mode & 07777 : 0644, keepMode);
#endif
  if (temporary.empty()) return NewFileResult::kFailed;
  return Place(temporary, path, true);
}

NewFileResult CheckNewFile(const std::string& path, bool replace) {
  // A temporary file made and removed beside it: the folder exists and
  // takes new files, as the write will need.
#ifdef _WIN32
  const NewFileResult existing = Existing(path);
#else
  struct stat status;
  const NewFileResult existing = Existing(path, &status);
#endif
  if (existing == NewFileResult::kNotAFile) return existing;
  if (existing == NewFileResult::kExists && !replace) return existing;
#ifdef _WIN32
  const std::string temporary = WriteTemporary(path, std::string(), FileAccess::kOrdinary);
#else
  const std::string temporary = WriteTemporary(path, std::string(), 0600, false);
#endif
  if (temporary.empty()) return NewFileResult::kFailed;
#ifdef _WIN32
  DeleteFileA(temporary.c_str());
#else
  unlink(temporary.c_str());
#endif
  return NewFileResult::kWritten;
}

const char* NewFileText(NewFileResult result) {
  switch (result) {
    case NewFileResult::kWritten: return "written";
    case NewFileResult::kExists: return "exists";
    case NewFileResult::kNotAFile: return "is not a plain file; only a file is replaced";
    case NewFileResult::kFailed: return "could not be written; nothing was changed";
  }
  return "";
}
