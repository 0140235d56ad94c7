#include "netlib/ipchangelistener.h"

#include <iphlpapi.h>

#include "netlib/iphelperapi.h"

KIPChangeListener::KIPChangeListener() : thread_(new KThread(false, this)) {}

KIPChangeListener::~KIPChangeListener() {
  Stop();
  thread_.reset();
  CloseChangeEvent();
}

void KIPChangeListener::CloseChangeEvent() {
  overlapped_.hEvent = nullptr;
  changeEvent_.Reset();
}

int KIPChangeListener::Start(IIPChangeListenerHandler* handler) {
  if (thread_->IsRunning()) return 1;
  // An event a timed-out Stop left to its worker, which has ended since.
  CloseChangeEvent();
  handler_ = handler;
  // WSACreateEvent's event is a kernel event: KernelHandle closes it as
  // WSACloseEvent would.
  changeEvent_.Reset(WSACreateEvent());
  if (!changeEvent_) {
    handler_ = nullptr;
    return 0;
  }
  overlapped_ = OVERLAPPED{};
  overlapped_.hEvent = changeEvent_.Get();
  const DWORD request = IpHelper().notifyAddrChange(&notification_, &overlapped_);
  thread_->Start(true, INFINITE);
  return thread_->IsRunning() && request == ERROR_IO_PENDING ? 1 : 0;
}

int KIPChangeListener::Stop() {
  if (thread_->IsRunning()) {
    thread_->Stop(false);
    IpHelper().cancelIPChangeNotify(&overlapped_);
    WSASetEvent(overlapped_.hEvent);
    thread_->WaitForExit(kStopTimeout);
    // A worker still inside its handler goes on to use the event; it is
    // closed once the worker has ended (next Start or destruction).
    if (!thread_->IsRunning()) CloseChangeEvent();
  }
  handler_ = nullptr;
  return 1;
}

void KIPChangeListener::Release() {
  Stop();
  KernelHandle worker = thread_->DuplicateThreadHandle();
  DestroyAfterThreads(&worker, 1, [](void* self) { delete static_cast<KIPChangeListener*>(self); }, this);
}

int KIPChangeListener::Run(KThread* thread) {
  while (!thread->IsStopRequested()) {
    const DWORD wait = WSAWaitForMultipleEvents(1, &overlapped_.hEvent, FALSE, WSA_INFINITE, FALSE);
    if (thread->IsStopRequested()) return 0;
    if (wait != WSA_WAIT_EVENT_0) continue;
    WSAResetEvent(overlapped_.hEvent);
    if (IIPChangeListenerHandler* handler = handler_.load()) handler->OnAddressChange(this);
    IpHelper().notifyAddrChange(&notification_, &overlapped_);
  }
  return 0;
}
