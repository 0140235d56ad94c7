#include "netlib/ipconflictlistener.h"

#include <iphlpapi.h>

#include <cstring>

#include "netlib/iphelperapi.h"

namespace {

bool LegacyArpOfSystem() {
  OSVERSIONINFOEXA extended{};
  extended.dwOSVersionInfoSize = sizeof extended;
  OSVERSIONINFOA* version = reinterpret_cast<OSVERSIONINFOA*>(&extended);
  if (!GetVersionExA(version)) {
    version->dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    if (!GetVersionExA(version)) return true;
  }
  return version->dwPlatformId == VER_PLATFORM_WIN32_NT && version->dwMajorVersion < 6;
}

// Copies `text` into `buffer` (KIPConflictListener::kAddressBufferSize
// characters), cut to fit, always terminated.
void CopyAddress(char* buffer, const char* text) {
  const size_t length = text ? strnlen(text, KIPConflictListener::kAddressBufferSize - 1) : 0;
  if (length) std::memcpy(buffer, text, length);
  buffer[length] = 0;
}

}  // namespace

KIPConflictListener::KIPConflictListener(ArpMode mode)
    : changeListener_(new KIPChangeListener),
      thread_(new KThread(false, this)),
      legacyArp_(mode == kArpModeOfSystem ? LegacyArpOfSystem() : mode == kArpModeLegacy) {}

KIPConflictListener::~KIPConflictListener() {
  Stop();
  // The change worker starts checks and the check thread reads the adapters:
  // both end before the adapters go.
  changeListener_.reset();
  thread_.reset();
}

bool KIPConflictListener::ClaimCheck() {
  std::lock_guard<std::mutex> lock(lock_);
  if (!listening_) return false;
  if (checking_) {
    changedDuringCheck_ = true;
    return false;
  }
  checking_ = true;
  return true;
}

bool KIPConflictListener::StartClaimedCheck() {
  // The previous check thread gave up the claim on its way out; let it end,
  // or Start would see it still there and begin nothing.
  thread_->WaitForExit(INFINITE);
  if (thread_->Start(true, INFINITE)) return true;
  std::lock_guard<std::mutex> lock(lock_);
  checking_ = false;
  return false;
}

bool KIPConflictListener::IsChecking() {
  std::lock_guard<std::mutex> lock(lock_);
  return checking_;
}

int KIPConflictListener::Start(IIPConflictListenerHandler* handler) {
  handler_ = handler;
  {
    std::lock_guard<std::mutex> lock(lock_);
    listening_ = true;
  }
  // A check still running from before takes this start as a change.
  const bool claimed = ClaimCheck();
  if (claimed) adapters_.Refresh();
  const int watching = changeListener_->Start(this);
  const bool checking = claimed ? StartClaimedCheck() : true;
  return watching && checking ? 1 : 0;
}

int KIPConflictListener::Stop() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    listening_ = false;
  }
  const int result = changeListener_->Stop();
  if (thread_->IsRunning()) {
    thread_->Stop(false);
    thread_->WaitForExit(kStopTimeout);
  }
  handler_ = nullptr;
  return result;
}

void KIPConflictListener::Release() {
  Stop();
  KernelHandle threads[] = {changeListener_->DuplicateWorkerHandle(), thread_->DuplicateThreadHandle()};
  // A check the change worker starts after this is waited for by the
  // destruction itself.
  DestroyAfterThreads(threads, 2, [](void* self) { delete static_cast<KIPConflictListener*>(self); }, this);
}

bool KIPConflictListener::OnAddressChange(IIPChangeListener* source) {
  if (ClaimCheck()) {
    adapters_.Refresh();
    StartClaimedCheck();
  }
  return source == static_cast<IIPChangeListener*>(changeListener_.get());
}

int KIPConflictListener::Run(KThread* thread) {
  for (;;) {
    const DWORD start = GetTickCount();
    bool conflict = false;
    char address[kAddressBufferSize] = {};
    unsigned index = 0;
    DWORD failure = CheckConflicts(&conflict, address, &index);
    while (failure != 0 && !thread->IsStopRequested() && GetTickCount() - start <= kRetryLimit) {
      Sleep(kRetryPause);
      failure = CheckConflicts(&conflict, address, &index);
    }
    if (!thread->IsStopRequested()) {
      const int state = conflict ? 1 : 0;
      IIPConflictListenerHandler* handler = handler_.load();
      if (handler && state != lastState_)
        handler->OnConflictChange(conflict, conflict ? address : nullptr, conflict ? index : 0, this);
      lastState_ = state;
    }
    {
      std::lock_guard<std::mutex> lock(lock_);
      if (thread->IsStopRequested() || !changedDuringCheck_) {
        changedDuringCheck_ = false;
        checking_ = false;
        return 0;
      }
      changedDuringCheck_ = false;
    }
    // A change arrived during this check: its state is checked now.
    adapters_.Refresh();
  }
}

DWORD KIPConflictListener::CheckConflicts(bool* conflict, char* address, unsigned* index) {
  unsigned seen = 0;
  unsigned answeredByThisHost = 0;
  for (unsigned a = 0; a < adapters_.GetCount(); ++a) {
    INetworkAdapter* adapter = adapters_.GetAdapter(a);
    if (!adapter || !adapter->IsConnected()) continue;
    for (unsigned i = 0; i < adapter->GetIPAddressCount(); ++i) {
      ++seen;
      char work[kAddressBufferSize];
      CopyAddress(work, adapter->GetIPAddressText(i));
      const IPAddr ip = inet_addr(work);
      unsigned char hardware[kHardwareBufferSize] = {};
      // The whole buffer on every request: a length a shorter answer left
      // behind would cut the next one.
      ULONG length = kHardwareBufferSize;
      const DWORD rc = IpHelper().sendARP(ip, ip, hardware, &length);
      if (rc != NO_ERROR) {
        if (!legacyArp_ || rc != ERROR_GEN_FAILURE) return rc;
        *conflict = true;
        if (address) CopyAddress(address, work);
        *index = adapter->GetIndex();
        return 0;
      }
      // An answer longer than the buffer never equals an adapter's length.
      if (adapter->GetAddressLength() != length) continue;
      if (std::memcmp(hardware, adapter->GetHardwareAddress(), length) == 0) {
        ++answeredByThisHost;
      } else {
        if (address) CopyAddress(address, work);
        *index = adapter->GetIndex();
      }
    }
  }
  *conflict = answeredByThisHost != seen;
  return 0;
}
