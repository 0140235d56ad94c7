#include "netlib/ipchangelistener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "netlib/testing/listener_fakes.h"
#include "win32/uniquehandle.h"

namespace {

class RecordingHandler : public IIPChangeListenerHandler {
 public:
  bool OnAddressChange(IIPChangeListener* source) override {
    ++calls;
    lastSource = source;
    if (gate) {
      entered = true;
      WaitForSingleObject(gate, INFINITE);
    }
    return true;
  }
  std::atomic<int> calls{0};
  std::atomic<IIPChangeListener*> lastSource{nullptr};
  std::atomic<bool> entered{false};
  HANDLE gate = nullptr;
};

bool WaitUntil(const std::atomic<int>& value, int wanted) {
  const DWORD start = GetTickCount();
  while (value.load() < wanted) {
    if (GetTickCount() - start > 15000) return false;
    Sleep(5);
  }
  return true;
}

class ChangeListenerTest : public ::testing::Test {
 protected:
  ScopedListenerFakes fakes_;
};

TEST_F(ChangeListenerTest, EachChangeReachesTheHandlerOnceAndRenewsTheRequest) {
  RecordingHandler handler;
  KIPChangeListener listener;
  ASSERT_EQ(1, listener.Start(&handler));
  for (int change = 1; change <= 3; ++change) {
    ASSERT_TRUE(SignalAddressChange());
    ASSERT_TRUE(WaitFor([&](ListenerFakeState& f) { return f.notifyCalls == change + 1; })) << "change " << change;
    EXPECT_EQ(change, handler.calls);
  }
  EXPECT_EQ(static_cast<IIPChangeListener*>(&listener), handler.lastSource.load());
  EXPECT_EQ(1, listener.Stop());
  EXPECT_EQ(1, ListenerFake().cancelCalls);
}

TEST_F(ChangeListenerTest, ASecondStartKeepsTheFirstHandler) {
  RecordingHandler first, second;
  KIPChangeListener listener;
  ASSERT_EQ(1, listener.Start(&first));
  EXPECT_EQ(1, listener.Start(&second));
  EXPECT_EQ(1, ListenerFake().notifyCalls);
  ASSERT_TRUE(SignalAddressChange());
  ASSERT_TRUE(WaitUntil(first.calls, 1));
  EXPECT_EQ(0, second.calls);
  listener.Stop();
}

TEST_F(ChangeListenerTest, StartAnswersZeroWhenTheRequestIsNotPendingAndStopStillEndsTheWorker) {
  WithFake([](ListenerFakeState& f) { f.notifyResult = ERROR_NOT_SUPPORTED; });
  const int before = SettledThreadCount();
  RecordingHandler handler;
  KIPChangeListener listener;
  EXPECT_EQ(0, listener.Start(&handler));
  EXPECT_EQ(before + 1, WaitForThreadCount(before + 1));
  EXPECT_EQ(1, listener.Stop());
  EXPECT_EQ(before, WaitForThreadCount(before));
}

TEST_F(ChangeListenerTest, StopOnANeverStartedListenerAnswersOne) {
  KIPChangeListener listener;
  EXPECT_EQ(1, listener.Stop());
  EXPECT_EQ(0, ListenerFake().cancelCalls);
}

// The fake never signals by itself: only Stop's own wake-up can end the
// worker before the time-out, and Stop returns with the worker gone.
TEST_F(ChangeListenerTest, StopWakesTheWorkerAtOnce) {
  const int before = SettledThreadCount();
  RecordingHandler handler;
  KIPChangeListener listener;
  ASSERT_EQ(1, listener.Start(&handler));
  EXPECT_EQ(before + 1, WaitForThreadCount(before + 1));
  EXPECT_EQ(1, listener.Stop());
  EXPECT_EQ(before, WaitForThreadCount(before));
  EXPECT_EQ(0, handler.calls);
  // And it can start again.
  ASSERT_EQ(1, listener.Start(&handler));
  ASSERT_TRUE(SignalAddressChange());
  ASSERT_TRUE(WaitUntil(handler.calls, 1));
  listener.Stop();
}

// Release gives up after the stop time-out on a worker stuck in its handler;
// the worker then finishes its pass (renewing its request with the change
// event) and ends, and only then does the listener go.
TEST_F(ChangeListenerTest, ReleaseAfterAStopTimeOutFreesNothingUnderTheWorker) {
  const int before = SettledThreadCount();
  const uintptr_t freshBefore = FreshHandleValue();
  KernelHandle gate(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  RecordingHandler handler;
  handler.gate = gate.Get();
  auto* listener = new KIPChangeListener;
  ASSERT_EQ(1, listener->Start(&handler));
  ASSERT_TRUE(SignalAddressChange());
  ASSERT_TRUE(WaitUntil(handler.calls, 1));
  listener->Release();  // waits kStopTimeout, then leaves the worker be
  EXPECT_TRUE(handler.entered);
  SetEvent(gate.Get());
  ASSERT_TRUE(WaitFor([](ListenerFakeState& f) { return f.notifyCalls == 2; }));
  EXPECT_EQ(before, WaitForThreadCount(before));
  EXPECT_EQ(0, ListenerFake().closedEventRenewals);
  gate.Reset();
  EXPECT_EQ(freshBefore, FreshHandleValue());
}

// The platform's own calls: under the test platform the request stays
// pending and cannot be cancelled, and Stop still ends the worker.
TEST(ChangeListenerOnThePlatform, StartsAndStopsWithTheRealNotification) {
  const int before = SettledThreadCount();
  RecordingHandler handler;
  KIPChangeListener listener;
  EXPECT_EQ(1, listener.Start(&handler));
  EXPECT_EQ(1, listener.Stop());
  EXPECT_EQ(before, WaitForThreadCount(before));
}

}  // namespace
