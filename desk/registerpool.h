// Connections to the register for the desk's workers: one per worker at
// most, opened when first needed and kept. A connection whose call failed
// with a database error is closed rather than returned (it may be broken:
// a restarted server, a lost socket), so the next call opens a fresh one.
//
// Callers waiting for a connection are served in the order they came: a
// connection given back goes straight to the longest waiter, never to a
// caller that arrives meanwhile. With one connection shared by many workers
// (SQLite's desk) the wait is then a queue whose length is the number of
// callers ahead, rather than a lottery that leaves some callers waiting for
// many turns (the tail of the desk's answering times).
#ifndef TALLYVAR_DESK_REGISTERPOOL_H_
#define TALLYVAR_DESK_REGISTERPOOL_H_

#include <condition_variable>
#include <deque>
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

  // Runs body with a connection of its own; throws what Register::Open or
  // body throws.
  void With(const std::function<void(Register&)>& body);

  // How many callers wait for a connection now.
  size_t Waiting();

 private:
  // A caller in the queue; what it is handed is a connection, or (null) a
  // place to open one in.
  struct Waiter {
    std::condition_variable handed;
    bool served = false;
    std::unique_ptr<Register> reg;
  };

  // Takes a connection, or a place to open one, waiting in turn.
  std::unique_ptr<Register> Take();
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
