// The desk's pool of register connections over a real SQLite file, with one
// connection as the SQLite desk has: callers are served in the order they
// came, a caller that returns the connection and asks again at once goes
// behind those already waiting, calls run on the holder's thread fail in
// their own callers, and a connection a database error broke is replaced.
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
  const auto served = [&](int caller, Register& reg) {
    // Every call finds a working connection, the one after a broken one too.
    EXPECT_TRUE(reg.Db().HasTable("machines")) << "caller " << caller;
    std::lock_guard<std::mutex> lock(orderMutex);
    order.push_back(caller);
  };
  // More callers than the holder runs in its turn; the third breaks the
  // connection, the fifth fails on its own.
  const int kCallers = RegisterPool::kServedInTurn + 3;
  std::vector<std::thread> callers;
  std::vector<std::string> failures(kCallers + 1);
  std::atomic<bool> holding{false}, release{false};
  std::thread holder([&] {
    pool.With([&](Register&) {
      holding = true;
      while (!release) std::this_thread::yield();
    });
    // Back at once for another turn: behind every caller already waiting.
    pool.With([&](Register& reg) { served(0, reg); });
  });
  while (!holding) std::this_thread::yield();
  for (int c = 1; c <= kCallers; ++c) {
    UntilWaiting(pool, static_cast<size_t>(c - 1));
    callers.emplace_back([&, c] {
      try {
        pool.With([&, c](Register& reg) {
          served(c, reg);
          if (c == 3) reg.Db().Run("SELECT * FROM no_such_table");
          if (c == 5) throw std::runtime_error("caller 5's own");
        });
      } catch (const DatabaseError&) {
        failures[c] = "database";
      } catch (const std::runtime_error& e) {
        failures[c] = e.what();
      }
    });
  }
  UntilWaiting(pool, kCallers);
  release = true;
  holder.join();
  for (std::thread& caller : callers) caller.join();
  std::vector<int> expected;
  for (int c = 1; c <= kCallers; ++c) expected.push_back(c);
  expected.push_back(0);
  EXPECT_EQ(expected, order);
  for (int c = 1; c <= kCallers; ++c)
    EXPECT_EQ(c == 3 ? "database" : c == 5 ? "caller 5's own" : "", failures[c]) << "caller " << c;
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
