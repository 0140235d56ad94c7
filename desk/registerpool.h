// Connections to the register for the desk's workers: one per worker at
// most, opened when first needed and kept. A connection whose call failed
// with a database error is closed rather than kept (it may be broken: a
// restarted server, a lost socket), so the next call opens a fresh one.
//
// Callers that find every connection taken queue in the order they came.
// The caller holding a connection, once its own call is done, runs the
// calls of the callers at the head of the queue too (at most
// kServedInTurn), each on its caller's behalf: its caller sleeps until it
// is done and then sees its result or its exception as its own. Then the
// connection passes to the longest waiter, never to a caller that arrives
// meanwhile. With one connection shared by many workers (SQLite's desk),
// the connection thus goes from call to call without a thread waking up in
// between, and the wait is a queue whose length is the number of callers
// ahead, not a lottery that leaves some waiting for many turns.
#ifndef TALLYVAR_DESK_REGISTERPOOL_H_
#define TALLYVAR_DESK_REGISTERPOOL_H_

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <string>
#include <vector>

#include "register/register.h"

class RegisterPool {
 public:
  RegisterPool(std::string location, size_t size) : location_(std::move(location)), size_(size) {}

  // Runs body with a connection of its own (on this thread or on the
  // thread of the caller holding one); throws what Register::Open or body
  // throws. A body must not call With again.
  void With(const std::function<void(Register&)>& body);

  // How many callers wait now.
  size_t Waiting();

  // The most calls a connection's holder runs for others before it passes
  // the connection on: its own answer waits for them.
  static constexpr int kServedInTurn = 8;

 private:
  // A caller in the queue: either its call is run for it (ran), or it is
  // handed the connection, or (null reg) a place to open one in.
  struct Waiter {
    const std::function<void(Register&)>* body = nullptr;
    std::condition_variable woken;
    bool ran = false, handed = false;
    std::exception_ptr failure;
    std::unique_ptr<Register> reg;
  };

  // Runs body on reg, opening it when null; a database error closes it.
  // Returns what body threw.
  std::exception_ptr Run(std::unique_ptr<Register>& reg, const std::function<void(Register&)>& body);
  // Gives a connection, or (null) its place, to the longest waiter or back
  // to the pool.
  void GiveBack(std::unique_ptr<Register> back);

  const std::string location_;
  const size_t size_;
  std::mutex mutex_;
  std::deque<Waiter*> waiting_;
  std::vector<std::unique_ptr<Register>> idle_;
  size_t open_ = 0;
};

#endif  // TALLYVAR_DESK_REGISTERPOOL_H_
