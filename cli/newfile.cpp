#include "cli/newfile.h"

#include <cerrno>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#include <sddl.h>
#else
#include <fcntl.h>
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

#ifdef _WIN32

NewFileResult Create(const std::string& path, const std::string& content, FileAccess access,
                     DWORD disposition) {
  LocalMemory descriptor;
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, FALSE};
  if (access == FileAccess::kOwnerOnly) {
    if (!OwnerOnlyDescriptor(&descriptor)) return NewFileResult::kFailed;
    attributes.lpSecurityDescriptor = descriptor.Get();
  }
  KernelHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, &attributes, disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? NewFileResult::kExists
                                                                        : NewFileResult::kFailed;
  }
  DWORD written = 0;
  const bool ok = WriteFile(file.Get(), content.data(), static_cast<DWORD>(content.size()),
                            &written, nullptr) &&
                  written == content.size();
  file.Reset();
  if (ok) return NewFileResult::kWritten;
  DeleteFileA(path.c_str());
  return NewFileResult::kFailed;
}

#else

NewFileResult Create(const std::string& path, const std::string& content, FileAccess access,
                     int disposition) {
  const mode_t mode = access == FileAccess::kOwnerOnly ? 0600 : 0644;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | disposition, mode);
  if (fd < 0) return errno == EEXIST ? NewFileResult::kExists : NewFileResult::kFailed;
  // The mode of a new file is masked by the umask; an owner-only file is
  // owner-only whatever the umask says.
  bool ok = access != FileAccess::kOwnerOnly || fchmod(fd, 0600) == 0;
  for (size_t done = 0; ok && done < content.size();) {
    const ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ok = close(fd) == 0 && ok;
  if (ok) return NewFileResult::kWritten;
  unlink(path.c_str());
  return NewFileResult::kFailed;
}

#endif

}  // namespace

NewFileResult WriteNewFile(const std::string& path, const std::string& content, FileAccess access) {
#ifdef _WIN32
  return Create(path, content, access, CREATE_NEW);
#else
  return Create(path, content, access, O_EXCL);
#endif
}

bool OverwriteFile(const std::string& path, const std::string& content) {
#ifdef _WIN32
  return Create(path, content, FileAccess::kOrdinary, CREATE_ALWAYS) == NewFileResult::kWritten;
#else
  return Create(path, content, FileAccess::kOrdinary, O_TRUNC) == NewFileResult::kWritten;
#endif
}
