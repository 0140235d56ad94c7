// Many start and stop cycles, for the faults that only races show: a crash,
// a hang, a leaked handle or a leaked thread. StressCycles() cycles each;
// TALLYVAR_STRESS_CYCLES lowers the count.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

#include "netlib/ipchangelistener.h"
#include "netlib/testing/listener_fakes.h"
#include "netlib/thread.h"
#include "win32/uniquehandle.h"

namespace {

class ReturnAtOnce : public IThreadHandler {
 public:
  int Run(KThread*) override {
    ++runs;
    return 0;
  }
  std::atomic<int> runs{0};
};

class QuietHandler : public IIPChangeListenerHandler {
 public:
  bool OnAddressChange(IIPChangeListener*) override { return true; }
};

// Each cycle starts a thread whose handler returns at once, while a second
// thread stops it and waits for its end, racing the thread's own exit step.
// The main thread then takes a fresh handle, which gets the value of any
// handle closed meanwhile: a wait that used a closed handle's value would now
// wait on that event, which nobody sets.
TEST(KThreadStress, StopAndWaitRaceTheThreadsOwnExit) {
  const int cycles = StressCycles();
  ReturnAtOnce handler;
  const KernelHandle go(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  const KernelHandle done(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  const int threadsBefore = SettledThreadCount();
  const uintptr_t freshBefore = FreshHandleValue();
  int stillRunningAfterWait = 0;
  int roundsTimedOut = 0;
  {
    KThread thread(false, &handler);
    // A plain platform thread: the C++ runtime's threads keep handles of
    // their own after the join.
    struct Racer {
      KThread& thread;
      HANDLE go;
      HANDLE done;
      std::atomic<bool> quit{false};
      int stillRunningAfterWait = 0;
      static DWORD WINAPI Loop(void* self) {
        Racer& r = *static_cast<Racer*>(self);
        for (;;) {
          WaitForSingleObject(r.go, INFINITE);
          if (r.quit) return 0;
          r.thread.Stop(false);
          r.thread.WaitForExit(10000);
          if (r.thread.IsRunning()) ++r.stillRunningAfterWait;
          SetEvent(r.done);
        }
      }
    } racer{thread, go.Get(), done.Get()};
    const KernelHandle racerThread(CreateThread(nullptr, 0, &Racer::Loop, &racer, 0, nullptr));
    ASSERT_TRUE(racerThread);
    for (int cycle = 0; cycle < cycles; ++cycle) {
      if (!thread.Start(false, 0)) {
        ADD_FAILURE() << "Start failed in cycle " << cycle;
        break;
      }
      SetEvent(go.Get());
      thread.WaitForExit(INFINITE);
      bool finished;
      {
        const KernelHandle thief(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        finished = WaitForSingleObject(done.Get(), 5000) == WAIT_OBJECT_0;
      }
      if (!finished) {
        ++roundsTimedOut;
        if (WaitForSingleObject(done.Get(), 20000) != WAIT_OBJECT_0) {
          ADD_FAILURE() << "the racer hangs in cycle " << cycle;
          break;
        }
      }
    }
    racer.quit = true;
    SetEvent(go.Get());
    WaitForSingleObject(racerThread.Get(), INFINITE);
    stillRunningAfterWait = racer.stillRunningAfterWait;
  }
  EXPECT_EQ(0, roundsTimedOut);
  EXPECT_EQ(0, stillRunningAfterWait);
  EXPECT_GT(handler.runs, 0);
  EXPECT_EQ(threadsBefore, WaitForThreadCount(threadsBefore));
  EXPECT_EQ(freshBefore, FreshHandleValue());
}

// Start and Stop of a change listener over the platform's own notification.
TEST(ChangeListenerStress, StartStopCyclesLeakNothing) {
  const int cycles = StressCycles();
  QuietHandler handler;
  KIPChangeListener listener;
  // The first cycle loads what the platform loads once.
  ASSERT_EQ(1, listener.Start(&handler));
  listener.Stop();
  const int threadsBefore = SettledThreadCount();
  const uintptr_t freshBefore = FreshHandleValue();
  int failedStarts = 0;
  const DWORD start = GetTickCount();
  for (int cycle = 0; cycle < cycles; ++cycle) {
    if (listener.Start(&handler) != 1) ++failedStarts;
    ASSERT_EQ(1, listener.Stop());
  }
  const DWORD elapsed = GetTickCount() - start;
  std::printf("%d change-listener Start/Stop cycles: %lu ms, %.3f ms each\n", cycles,
              static_cast<unsigned long>(elapsed), static_cast<double>(elapsed) / cycles);
  EXPECT_EQ(0, failedStarts);
  EXPECT_EQ(threadsBefore, WaitForThreadCount(threadsBefore));
  EXPECT_EQ(freshBefore, FreshHandleValue());
}

}  // namespace
