#include "netlib/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "netlib/testing/listener_fakes.h"
#include "win32/uniquehandle.h"

namespace {

// A manual-reset event, unset at first.
class ManualEvent {
 public:
  void Set() { SetEvent(handle_.Get()); }
  bool Wait(DWORD milliseconds) {
    return WaitForSingleObject(handle_.Get(), milliseconds) == WAIT_OBJECT_0;
  }
  HANDLE get() const { return handle_.Get(); }

 private:
  KernelHandle handle_{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
};

// Counts its runs; waits for `gate` when given, polling the stop flag when
// asked to.
class CountingHandler : public IThreadHandler {
 public:
  int Run(KThread* thread) override {
    ++runs;
    runningSeen = thread->IsRunning();
    entered.Set();
    if (pollStop) {
      while (!thread->IsStopRequested()) Sleep(1);
    } else if (gate) {
      WaitForSingleObject(gate, INFINITE);
    }
    finished = true;
    return 0;
  }
  std::atomic<int> runs{0};
  std::atomic<bool> runningSeen{false};
  std::atomic<bool> finished{false};
  bool pollStop = false;
  HANDLE gate = nullptr;
  ManualEvent entered;
};

TEST(KThread, ANeverStartedObjectIsIdleWithItsStopFlagRaised) {
  CountingHandler handler;
  KThread thread(false, &handler);
  EXPECT_TRUE(thread.IsStopRequested());
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_FALSE(thread.Stop(false));
  EXPECT_FALSE(thread.DuplicateThreadHandle());
  thread.WaitForExit(INFINITE);  // nothing to wait for
  EXPECT_EQ(0, handler.runs);
}

TEST(KThread, StartWaitsForTheThreadAndASecondStartMakesNoSecondThread) {
  ManualEvent gate;
  CountingHandler handler;
  handler.gate = gate.get();
  const int before = SettledThreadCount();
  KThread thread(false, &handler);
  ASSERT_TRUE(thread.Start(true, INFINITE));
  EXPECT_TRUE(thread.IsRunning());
  EXPECT_FALSE(thread.IsStopRequested());
  EXPECT_TRUE(thread.Start(true, INFINITE));
  ASSERT_TRUE(handler.entered.Wait(10000));
  EXPECT_EQ(before + 1, WaitForThreadCount(before + 1));
  EXPECT_TRUE(handler.runningSeen);
  gate.Set();
  thread.WaitForExit(10000);
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_TRUE(thread.IsStopRequested());
  EXPECT_EQ(1, handler.runs);
}

TEST(KThread, AHandlerThatReturnsAtOnceLeavesTheObjectIdleAndStartRunsItAgain) {
  CountingHandler handler;
  KThread thread(false, &handler);
  for (int round = 1; round <= 3; ++round) {
    ASSERT_TRUE(thread.Start(true, INFINITE));
    thread.WaitForExit(10000);
    EXPECT_FALSE(thread.IsRunning()) << "round " << round;
    EXPECT_EQ(round, handler.runs);
  }
}

TEST(KThread, StopAndWaitEndAPollingHandler) {
  CountingHandler handler;
  handler.pollStop = true;
  KThread thread(false, &handler);
  ASSERT_TRUE(thread.Start(true, INFINITE));
  ASSERT_TRUE(handler.entered.Wait(10000));
  EXPECT_TRUE(thread.Stop(false));
  thread.WaitForExit(5000);
  EXPECT_TRUE(handler.finished);
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_FALSE(thread.Stop(false));
}

TEST(KThread, WithoutAHandlerTheObjectsOwnRunRuns) {
  class Own : public KThread {
   public:
    Own() : KThread(false, nullptr) {}
    int Run() override {
      ran = true;
      return 0;
    }
    std::atomic<bool> ran{false};
  } thread;
  ASSERT_TRUE(thread.Start(true, INFINITE));
  thread.WaitForExit(10000);
  EXPECT_TRUE(thread.ran);
}

TEST(KThread, WaitForExitFromTheThreadItselfReturnsAtOnce) {
  class SelfWaiter : public IThreadHandler {
   public:
    int Run(KThread* thread) override {
      thread->WaitForExit(20000);
      returned.Set();
      return 0;
    }
    ManualEvent returned;
  } handler;
  KThread thread(false, &handler);
  ASSERT_TRUE(thread.Start(true, INFINITE));
  EXPECT_TRUE(handler.returned.Wait(10000));
  thread.WaitForExit(30000);
}

TEST(KThread, DestructionWaitsForAHandlerThatIsStillRunning) {
  ManualEvent gate;
  CountingHandler handler;
  handler.gate = gate.get();
  auto* thread = new KThread(false, &handler);
  ASSERT_TRUE(thread->Start(true, INFINITE));
  ASSERT_TRUE(handler.entered.Wait(10000));
  std::atomic<bool> destroyed{false};
  std::atomic<bool> finishedFirst{false};
  std::thread destroyer([&] {
    delete thread;
    finishedFirst = handler.finished.load();
    destroyed = true;
  });
  Sleep(300);
  EXPECT_FALSE(destroyed) << "the destruction returned while the handler still ran";
  gate.Set();
  destroyer.join();
  EXPECT_TRUE(finishedFirst);
}

TEST(KThread, ATerminatedThreadNeverRunsItsExitStep) {
  CountingHandler handler;
  ManualEvent gate;
  handler.gate = gate.get();
  const int before = SettledThreadCount();
  {
    KThread thread(false, &handler);
    ASSERT_TRUE(thread.Start(true, INFINITE));
    ASSERT_TRUE(handler.entered.Wait(10000));
    EXPECT_TRUE(thread.Stop(true));
    thread.WaitForExit(10000);
    EXPECT_EQ(before, WaitForThreadCount(before));
    // No exit step: still counted as running, and Start begins nothing.
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_TRUE(thread.Start(true, INFINITE));
    EXPECT_EQ(1, handler.runs);
  }
  EXPECT_FALSE(handler.finished);
}

// The window: the first attaching thread owns it; workers run functions on
// that thread through it; it goes when the last user has ended and its owner
// pumps the release.
LRESULT RecordCallerThread(WPARAM target) {
  *reinterpret_cast<DWORD*>(target) = GetCurrentThreadId();
  return 42;
}

class WindowCaller : public IThreadHandler {
 public:
  int Run(KThread*) override {
    called = KThread::CallOnWindowThread(&RecordCallerThread, reinterpret_cast<WPARAM>(&callerThread), &result);
    done.Set();
    return 0;
  }
  bool called = false;
  DWORD callerThread = 0;
  LRESULT result = 0;
  ManualEvent done;
};

TEST(KThread, TheThreadWindowRunsCallsOnItsThreadAndGoesWithItsLastUser) {
  ASSERT_EQ(nullptr, KThread::Window());
  ManualEvent gate;
  CountingHandler waiting;
  waiting.gate = gate.get();
  WindowCaller caller;
  {
    // Lets the waiting handler go however the block is left.
    struct Opener {
      ManualEvent& gate;
      ~Opener() { gate.Set(); }
    } opener{gate};
    KThread first(true, &waiting);
    KThread second(true, &caller);
    ASSERT_TRUE(first.Start(true, INFINITE));
    const HWND window = KThread::Window();
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(window, FindWindowExA(HWND_MESSAGE, nullptr, "KThreadWindow", nullptr));
    ASSERT_TRUE(second.Start(true, INFINITE));
    EXPECT_EQ(window, KThread::Window());
    ASSERT_TRUE(WaitPumping(caller.done.get(), 10000));
    EXPECT_TRUE(caller.called);
    EXPECT_EQ(42, caller.result);
    EXPECT_EQ(GetCurrentThreadId(), caller.callerThread);
    second.WaitForExit(10000);
    // One user left: the window stays.
    Sleep(50);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    EXPECT_TRUE(IsWindow(window));
    gate.Set();
    first.WaitForExit(10000);
  }
  EXPECT_EQ(nullptr, KThread::Window());
  EXPECT_EQ(nullptr, FindWindowExA(HWND_MESSAGE, nullptr, "KThreadWindow", nullptr));
}

}  // namespace
