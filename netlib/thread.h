// KThread: one Win32 thread that runs an IThreadHandler's Run (or the
// object's own Run), with a start that can wait until the thread has begun,
// a cooperative stop flag the handler polls, an optional hard termination and
// a bounded wait for the thread's end. After a thread has ended, Start runs a
// new one on the same object.
//
// Start, Stop, WaitForExit, IsRunning and IsStopRequested may be called from
// several threads at once (the conflict listener starts its check thread on
// one worker while its caller stops it on another).
//
// Handle lifetime: the thread handle stays open after the thread's end and is
// closed only by the next Start or the destruction, so a Stop or WaitForExit
// racing the thread's exit never uses a closed handle, nor one whose value
// the process has since handed to another object. Waits and termination work
// on a duplicate taken under the object's lock.
//
// Destruction waits for a still-running thread to end: its handler holds a
// pointer to this object and its exit step writes to it. Never destroy the
// object from its own thread.
//
// The thread window: an object constructed with usesWindow counts, from
// Start until its thread's exit step, as a user of one hidden process-wide
// window of class "KThreadWindow". The window belongs to the thread whose
// Start created it, whose message loop must run; CallOnWindowThread runs a
// function on that thread. When the last user detaches, the window destroys
// itself on its own thread.
#ifndef TALLYVAR_NETLIB_THREAD_H_
#define TALLYVAR_NETLIB_THREAD_H_

#include <windows.h>

#include <atomic>

#include "win32/uniquehandle.h"

class KThread;

class IThreadHandler {
 public:
  // Runs on the worker thread; polls thread->IsStopRequested() when it runs
  // long. The result is not used.
  virtual int Run(KThread* thread) = 0;

 protected:
  ~IThreadHandler() = default;
};

class KThread {
 public:
  // Messages of the thread window.
  static constexpr UINT kReleaseMessage = 0x8FFE;
  static constexpr UINT kCallMessage = 0x8FFF;
  // Longest time a destruction spends pumping the window's release message.
  static constexpr DWORD kPumpMilliseconds = 100;

  KThread(bool usesWindow, IThreadHandler* handler);
  KThread(const KThread&) = delete;
  KThread& operator=(const KThread&) = delete;
  virtual ~KThread();

  // The object's own body, run when no handler was given: returns 0.
  virtual int Run();

  // Starts a thread unless one is active (started and not past its exit
  // step), in which case it returns true and does nothing. With waitForStart,
  // returns once the new thread has set the running flag or `timeout`
  // milliseconds have passed. False when the thread cannot be created.
  bool Start(bool waitForStart, DWORD timeout);
  // Raises the stop flag; with `terminate`, ends the thread at once with
  // TerminateThread. False when no thread is active, or a termination failed.
  // Does not wait.
  //
  // A terminated thread never runs its exit step: the running flag stays
  // set, so IsRunning stays true and Start does nothing until the object is
  // destroyed; the object stays counted as a user of the thread window, which
  // then lives until the process ends; and whatever the handler held at that
  // moment (locks, memory) stays held.
  bool Stop(bool terminate);
  // Waits at most `timeout` milliseconds for the active thread's end; returns
  // at once when there is none or when called from the thread itself.
  void WaitForExit(DWORD timeout);
  bool IsRunning() const { return running_.load(); }
  bool IsStopRequested() const { return stopRequested_.load(); }

  // A duplicate of the active thread's handle, for waiting on its end beyond
  // this object's life; empty when no thread is active.
  KernelHandle DuplicateThreadHandle();

  // Runs fn(argument) on the thread window's thread and gives its result;
  // false when there is no window. Blocks until that thread's message loop
  // has run the call.
  static bool CallOnWindowThread(LRESULT (*fn)(WPARAM), WPARAM argument, LRESULT* result);
  // The thread window; null when no object is attached.
  static HWND Window();

 private:
  static DWORD WINAPI ThreadProcedure(void* self);
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void ExitStep();
  void AttachWindow();
  void DetachWindow();
  void PumpWindowMessages();

  // Guards thread_, threadId_, startedEvent_ and active_.
  CRITICAL_SECTION lock_;
  KernelHandle thread_;
  DWORD threadId_ = 0;
  std::atomic<bool> stopRequested_{true};
  std::atomic<bool> running_{false};
  // From Start's thread creation until the thread's exit step.
  bool active_ = false;
  // Set by the new thread as its first act; kept until the next Start.
  KernelHandle startedEvent_;
  IThreadHandler* handler_;
  bool windowAttached_ = false;
  const bool usesWindow_;
};

// Destroys `object` with `destroy` on a thread of its own once every thread
// in `threads` has ended (empty entries count as ended); at once when none is
// left. When that waiting thread cannot be made, the object is left alive
// rather than freed under a running thread.
void DestroyAfterThreads(KernelHandle* threads, DWORD count, void (*destroy)(void*), void* object);

#endif  // TALLYVAR_NETLIB_THREAD_H_
