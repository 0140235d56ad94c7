// The desk's pool of register connections over a real SQLite file, with one
// connection as the SQLite desk has: callers are served in the order they
// came, a caller that returns the connection and asks again at once goes
// behind those already waiting, and a connection a database error broke is
// replaced, its place passing to the next caller.
#include "desk/registerpool.h"

#include <atomic>
#include <stdexcept>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "register/testing/pgenvironment.h"

namespace {

class RegisterPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    location_ = NewRegisterLocation(Engine::kSqlite, "tallyvar_registerpool");
    Register::Open(location_, RegisterAccess::kCreate);
  }

  // Waits (yielding) until n callers wait: the next one then comes after them.
  static void UntilWaiting(RegisterPool& pool, size_t n) {
    while (pool.Waiting() < n) std::this_thread::yield();
  }

  std::string location_;
};

TEST_F(RegisterPoolTest, ServesCallersInTheOrderTheyCameAndNoNewcomerPasses) {
  RegisterPool pool(location_, 1);
  std::mutex orderMutex;
  std::vector<int> order;
  const auto served = [&](int caller) {
    std::lock_guard<std::mutex> lock(orderMutex);
    order.push_back(caller);
  };
  const int kCallers = 6;
  std::vector<std::thread> callers;
  std::atomic<bool> release{false};
  std::thread holder([&] {
    pool.With([&](Register&) {
      while (!release) std::this_thread::yield();
    });
    // Back at once for another turn: behind every caller already waiting.
    pool.With([&](Register&) { served(0); });
  });
  for (int c = 1; c <= kCallers; ++c) {
    UntilWaiting(pool, static_cast<size_t>(c - 1));
    callers.emplace_back([&, c] { pool.With([&, c](Register&) { served(c); }); });
  }
  UntilWaiting(pool, kCallers);
  release = true;
  holder.join();
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(std::vector<int>({1, 2, 3, 4, 5, 6, 0}), order);
}

TEST_F(RegisterPoolTest, ABrokenConnectionsPlacePassesToTheNextCaller) {
  RegisterPool pool(location_, 1);
  EXPECT_THROW(pool.With([](Register& reg) { reg.Db().Run("SELECT * FROM no_such_table"); }), DatabaseError);
  // A refusal that is no database error keeps the connection.
  const Register* kept = nullptr;
  EXPECT_THROW(pool.With([&](Register& reg) {
                 kept = &reg;
                 throw std::runtime_error("the body's own");
               }),
               std::runtime_error);
  const Register* again = nullptr;
  pool.With([&](Register& reg) {
    again = &reg;
    EXPECT_TRUE(reg.Db().HasTable("machines"));
  });
  EXPECT_EQ(kept, again);
}

}  // namespace
