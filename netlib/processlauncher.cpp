#include "netlib/processlauncher.h"

#include <cstring>
#include <vector>

namespace {

char kInteractiveDesktop[] = "WinSta0\\Default";

std::unique_ptr<char[]> CopyText(const char* text) {
  if (!text) return nullptr;
  const size_t size = std::strlen(text) + 1;
  std::unique_ptr<char[]> copy(new char[size]);
  std::memcpy(copy.get(), text, size);
  return copy;
}

// A pipe whose `childEnd` side is inheritable and whose other side is not,
// so that a child started with handle inheritance holds only its own end.
// childWrites: the child writes (the parent reads), else the child reads.
bool MakePipe(bool childWrites, KernelHandle* childEnd, KernelHandle* parentEnd) {
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!CreatePipe(&read, &write, &inheritable, 0)) return false;
  KernelHandle readEnd(read);
  KernelHandle writeEnd(write);
  KernelHandle& parent = childWrites ? readEnd : writeEnd;
  if (!SetHandleInformation(parent.Get(), HANDLE_FLAG_INHERIT, 0)) return false;
  *childEnd = std::move(childWrites ? writeEnd : readEnd);
  *parentEnd = std::move(parent);
  return true;
}

KernelHandle Duplicate(HANDLE handle) {
  HANDLE copy = nullptr;
  const HANDLE self = GetCurrentProcess();
  if (!DuplicateHandle(self, handle, self, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) return KernelHandle();
  return KernelHandle(copy);
}

}  // namespace

KProcessLauncher::KProcessLauncher() {
  std::memset(&startup_, 0, sizeof startup_);
  startup_.cb = sizeof startup_;
}

// Every handle is an owner; the child itself is left alone.
KProcessLauncher::~KProcessLauncher() = default;

void KProcessLauncher::SetCommandLine(const char* commandLine, bool interactiveDesktop) {
  commandLine_ = CopyText(commandLine);
  interactiveDesktop_ = interactiveDesktop;
}

void KProcessLauncher::SetShowWindow(WORD showCommand) { showMode_ = showCommand; }

void KProcessLauncher::SetApplication(const char* path) { application_ = CopyText(path); }

bool KProcessLauncher::RedirectOutput() {
  KernelHandle childOutput, parentRead;
  if (!MakePipe(true, &childOutput, &parentRead)) return false;
  KernelHandle childError = Duplicate(childOutput.Get());
  if (!childError) return false;
  outChildOutput_ = std::move(childOutput);
  outChildError_ = std::move(childError);
  outParentRead_ = std::move(parentRead);
  readOutputOnly_ = true;
  return true;
}

bool KProcessLauncher::RedirectAll() {
  KernelHandle childInput, parentInput, childOutput, parentRead;
  if (!MakePipe(false, &childInput, &parentInput) || !MakePipe(true, &childOutput, &parentRead)) return false;
  fullChildInput_ = std::move(childInput);
  fullParentInput_ = std::move(parentInput);
  fullChildOutput_ = std::move(childOutput);
  fullParentRead_ = std::move(parentRead);
  readOutputOnly_ = false;
  return true;
}

bool KProcessLauncher::WriteInput(const void* bytes, DWORD count) {
  if (!fullParentInput_) return false;
  DWORD written = 0;
  return WriteFile(fullParentInput_.Get(), bytes, count, &written, nullptr) && written == count;
}

void KProcessLauncher::CloseInput() { fullParentInput_.Reset(); }

void KProcessLauncher::CloseChildEnds() {
  outChildOutput_.Reset();
  outChildError_.Reset();
  fullChildInput_.Reset();
  fullChildOutput_.Reset();
}

int KProcessLauncher::Start(DWORD creationFlags, bool inheritHandles) {
  process_.Reset();
  thread_.Reset();
  processId_ = threadId_ = 0;
  if (!commandLine_) return kNoCommandLine;

  std::memset(&startup_, 0, sizeof startup_);
  startup_.cb = sizeof startup_;
  startup_.lpDesktop = interactiveDesktop_ ? kInteractiveDesktop : nullptr;
  startup_.dwFlags = STARTF_USESHOWWINDOW;
  startup_.wShowWindow = showMode_;
  if (outChildOutput_) {
    startup_.dwFlags |= STARTF_USESTDHANDLES;
    startup_.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup_.hStdOutput = outChildOutput_.Get();
    startup_.hStdError = outChildError_.Get();
  }
  if (fullChildOutput_ && fullChildInput_) {
    startup_.dwFlags |= STARTF_USESTDHANDLES;
    startup_.hStdInput = fullChildInput_.Get();
    startup_.hStdOutput = fullChildOutput_.Get();
    startup_.hStdError = fullChildOutput_.Get();
  }

  // Process creation may write into the command line; it gets a copy.
  const size_t size = std::strlen(commandLine_.get()) + 1;
  std::vector<char> commandLine(commandLine_.get(), commandLine_.get() + size);
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(application_.get(), commandLine.data(), nullptr, nullptr, inheritHandles ? TRUE : FALSE,
                      creationFlags, nullptr, nullptr, &startup_, &info))
    return kCreateFailed;
  process_.Reset(info.hProcess);
  thread_.Reset(info.hThread);
  processId_ = info.dwProcessId;
  threadId_ = info.dwThreadId;
  // The child holds its ends now; the parent's copies would keep the pipes
  // open after the child ends.
  CloseChildEnds();
  return kOk;
}

bool KProcessLauncher::ReadOutput(std::unique_ptr<char[]>* bytes, DWORD* count) {
  bytes->reset();
  *count = 0;
  const HANDLE pipe = readOutputOnly_ ? outParentRead_.Get() : fullParentRead_.Get();
  if (!pipe) return false;
  DWORD available = 0;
  if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0) return false;
  std::unique_ptr<char[]> buffer(new char[available]);
  DWORD read = 0;
  if (!ReadFile(pipe, buffer.get(), available, &read, nullptr) || read == 0) return false;
  *bytes = std::move(buffer);
  *count = read;
  return true;
}

int KProcessLauncher::WaitForExit(DWORD milliseconds) {
  if (!process_) return kNoProcess;
  switch (WaitForSingleObject(process_.Get(), milliseconds)) {
    case WAIT_OBJECT_0:
      process_.Reset();
      processId_ = 0;
      return kOk;
    case WAIT_TIMEOUT:
      return kTimedOut;
    default:
      return kWaitFailed;
  }
}
