#include "netlib/thread.h"

#include <memory>

namespace {

const char kWindowClass[] = "KThreadWindow";

// The thread window, shared by every object constructed with usesWindow. The
// lock exists before the first attachment and is never destroyed, so it
// outlives the last.
struct ThreadWindowState {
  CRITICAL_SECTION lock;
  HWND window = nullptr;
  unsigned attached = 0;
  bool releasePending = false;

  ThreadWindowState() { InitializeCriticalSection(&lock); }
};

ThreadWindowState& WindowState() {
  static ThreadWindowState* state = new ThreadWindowState;
  return *state;
}

class WindowLock {
 public:
  WindowLock() { EnterCriticalSection(&WindowState().lock); }
  ~WindowLock() { LeaveCriticalSection(&WindowState().lock); }
  WindowLock(const WindowLock&) = delete;
  WindowLock& operator=(const WindowLock&) = delete;
};

class ObjectLock {
 public:
  explicit ObjectLock(CRITICAL_SECTION* lock) : lock_(lock) { EnterCriticalSection(lock_); }
  ~ObjectLock() { LeaveCriticalSection(lock_); }
  ObjectLock(const ObjectLock&) = delete;
  ObjectLock& operator=(const ObjectLock&) = delete;

 private:
  CRITICAL_SECTION* lock_;
};

KernelHandle Duplicate(const KernelHandle& handle) {
  HANDLE copy = nullptr;
  if (!handle || !DuplicateHandle(GetCurrentProcess(), handle.Get(), GetCurrentProcess(), &copy, 0, FALSE,
                                  DUPLICATE_SAME_ACCESS))
    return KernelHandle();
  return KernelHandle(copy);
}

}  // namespace

KThread::KThread(bool usesWindow, IThreadHandler* handler) : handler_(handler), usesWindow_(usesWindow) {
  InitializeCriticalSection(&lock_);
}

KThread::~KThread() {
  // The handler may still be inside Run with a pointer to this object, and
  // the exit step writes to it: wait for the thread's real end. A terminated
  // thread's handle is signalled as well.
  bool wait;
  {
    ObjectLock lock(&lock_);
    wait = active_ && threadId_ != GetCurrentThreadId();
  }
  if (wait) WaitForSingleObject(thread_.Get(), INFINITE);
  PumpWindowMessages();
  thread_.Reset();
  startedEvent_.Reset();
  handler_ = nullptr;
  DeleteCriticalSection(&lock_);
}

int KThread::Run() { return 0; }

bool KThread::Start(bool waitForStart, DWORD timeout) {
  KernelHandle started;
  {
    ObjectLock lock(&lock_);
    if (active_) return true;
    // The previous thread, if any, is past its exit step: nobody waits on
    // its handle through this object any more.
    thread_.Reset();
    startedEvent_.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    stopRequested_ = false;
    // Attached before the thread exists, so that a thread that ends at once
    // detaches what was attached.
    AttachWindow();
    DWORD id = 0;
    thread_.Reset(CreateThread(nullptr, 0, &KThread::ThreadProcedure, this, 0, &id));
    if (!thread_) {
      stopRequested_ = true;
      DetachWindow();
      return false;
    }
    threadId_ = id;
    active_ = true;
    // The wait uses its own copy: a Start on another thread may replace the
    // event once this thread has ended.
    if (waitForStart) started = Duplicate(startedEvent_);
  }
  if (started) WaitForSingleObject(started.Get(), timeout);
  return true;
}

DWORD WINAPI KThread::ThreadProcedure(void* self) {
  auto* thread = static_cast<KThread*>(self);
  thread->running_ = true;
  // Start stored the event before creating this thread and replaces it only
  // after this thread's exit step.
  if (thread->startedEvent_) SetEvent(thread->startedEvent_.Get());
  if (!thread->stopRequested_) {
    if (thread->handler_)
      thread->handler_->Run(thread);
    else
      thread->Run();
  }
  thread->ExitStep();
  // Nothing of the object may be touched from here on: its destruction may
  // already be under way.
  return 0;
}

void KThread::ExitStep() {
  ObjectLock lock(&lock_);
  stopRequested_ = true;
  threadId_ = 0;
  DetachWindow();
  active_ = false;
  running_ = false;
}

bool KThread::Stop(bool terminate) {
  ObjectLock lock(&lock_);
  if (!active_) return false;
  stopRequested_ = true;
  if (!terminate) return true;
  DWORD code = 0;
  return GetExitCodeThread(thread_.Get(), &code) && TerminateThread(thread_.Get(), code);
}

void KThread::WaitForExit(DWORD timeout) {
  KernelHandle thread;
  {
    ObjectLock lock(&lock_);
    if (!active_ || threadId_ == GetCurrentThreadId()) return;
    thread = Duplicate(thread_);
  }
  if (thread) WaitForSingleObject(thread.Get(), timeout);
}

KernelHandle KThread::DuplicateThreadHandle() {
  ObjectLock lock(&lock_);
  return active_ ? Duplicate(thread_) : KernelHandle();
}

void KThread::AttachWindow() {
  if (!usesWindow_ || windowAttached_) return;
  ThreadWindowState& state = WindowState();
  WindowLock lock;
  if (state.attached++ == 0 && !state.window) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA existing{};
    existing.cbSize = sizeof existing;
    bool registered = GetClassInfoExA(instance, kWindowClass, &existing) != 0;
    if (registered && existing.lpfnWndProc != &KThread::WindowProcedure) {
      UnregisterClassA(kWindowClass, instance);
      registered = false;
    }
    if (!registered) {
      WNDCLASSEXA wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &KThread::WindowProcedure;
      wc.hInstance = instance;
      wc.lpszClassName = kWindowClass;
      RegisterClassExA(&wc);
    }
    state.window = CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  }
  windowAttached_ = true;
}

void KThread::DetachWindow() {
  if (!windowAttached_) return;
  ThreadWindowState& state = WindowState();
  WindowLock lock;
  if (--state.attached == 0 && state.window) {
    state.releasePending = true;
    PostMessageA(state.window, kReleaseMessage, 0, 0);
  }
  windowAttached_ = false;
}

LRESULT CALLBACK KThread::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kReleaseMessage) {
    ThreadWindowState& state = WindowState();
    WindowLock lock;
    // An object that attached after the release was posted keeps the window.
    if (state.attached == 0 && state.window == window) {
      DestroyWindow(window);
      state.window = nullptr;
      state.releasePending = false;
    }
    return 0;
  }
  if (message == kCallMessage) return reinterpret_cast<LRESULT (*)(WPARAM)>(lParam)(wParam);
  return DefWindowProcA(window, message, wParam, lParam);
}

void KThread::PumpWindowMessages() {
  ThreadWindowState& state = WindowState();
  HWND window;
  {
    WindowLock lock;
    if (!state.window || !state.releasePending) return;
    window = state.window;
  }
  // Only the window's own thread receives its messages; any other would wait
  // for a message that never comes to it.
  if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
    const DWORD start = GetTickCount();
    for (;;) {
      const DWORD elapsed = GetTickCount() - start;
      if (elapsed >= kPumpMilliseconds) break;
      MSG message;
      if (!PeekMessageA(&message, window, 0, 0, PM_REMOVE)) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, kPumpMilliseconds - elapsed, QS_ALLINPUT);
        continue;
      }
      TranslateMessage(&message);
      DispatchMessageA(&message);
      if (!IsWindow(window)) break;
    }
  }
  WindowLock lock;
  state.releasePending = false;
}

bool KThread::CallOnWindowThread(LRESULT (*fn)(WPARAM), WPARAM argument, LRESULT* result) {
  const HWND window = Window();
  if (!window || !fn) return false;
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutA(window, kCallMessage, argument, reinterpret_cast<LPARAM>(fn), SMTO_BLOCK, INFINITE,
                           &answer))
    return false;
  if (result) *result = static_cast<LRESULT>(answer);
  return true;
}

HWND KThread::Window() {
  WindowLock lock;
  return WindowState().window;
}

namespace {

struct PendingDestruction {
  KernelHandle threads[MAXIMUM_WAIT_OBJECTS];
  HANDLE waits[MAXIMUM_WAIT_OBJECTS];
  DWORD count = 0;
  void (*destroy)(void*) = nullptr;
  void* object = nullptr;
};

DWORD WINAPI DestroyWhenEnded(void* argument) {
  std::unique_ptr<PendingDestruction> pending(static_cast<PendingDestruction*>(argument));
  WaitForMultipleObjects(pending->count, pending->waits, TRUE, INFINITE);
  pending->destroy(pending->object);
  return 0;
}

}  // namespace

void DestroyAfterThreads(KernelHandle* threads, DWORD count, void (*destroy)(void*), void* object) {
  auto pending = std::make_unique<PendingDestruction>();
  for (DWORD i = 0; i < count; ++i) {
    if (!threads[i]) continue;
    // More threads than one wait takes: left alive.
    if (pending->count == MAXIMUM_WAIT_OBJECTS) return;
    pending->waits[pending->count] = threads[i].Get();
    pending->threads[pending->count++] = std::move(threads[i]);
  }
  if (pending->count == 0) {
    destroy(object);
    return;
  }
  pending->destroy = destroy;
  pending->object = object;
  KernelHandle waiter(CreateThread(nullptr, 0, &DestroyWhenEnded, pending.get(), 0, nullptr));
  if (waiter) pending.release();
}
