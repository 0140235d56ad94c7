// The sign-in limit's one-step check and count: parallel failures from one
// address never pass more than the limit, and a refused try is not counted.
#include "desk/ratelimit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(RateLimiter, ParallelFailuresPassAtMostTheLimit) {
  RateLimiter limiter(10, 600);
  std::atomic<int> passed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i)
        if (limiter.FailedWithin("10.0.0.1", 1000) == 0) ++passed;
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(10, passed.load());
  EXPECT_EQ(600, limiter.FailedWithin("10.0.0.1", 1000));
  EXPECT_EQ(0, limiter.FailedWithin("10.0.0.2", 1000)) << "another address";
  // Refused tries were not counted: the wait ends with the first failure's window.
  EXPECT_EQ(1, limiter.FailedWithin("10.0.0.1", 1599));
  EXPECT_EQ(0, limiter.FailedWithin("10.0.0.1", 1600));
}

}  // namespace
