#include "desk/registerpool.h"

std::unique_ptr<Register> RegisterPool::Take() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Only with no one waiting: a newcomer never passes the queue.
  if (waiting_.empty()) {
    if (!idle_.empty()) {
      std::unique_ptr<Register> reg = std::move(idle_.back());
      idle_.pop_back();
      return reg;
    }
    if (open_ < size_) {
      ++open_;
      return nullptr;
    }
  }
  Waiter me;
  waiting_.push_back(&me);
  me.handed.wait(lock, [&me] { return me.served; });
  return std::move(me.reg);
}

void RegisterPool::GiveBack(std::unique_ptr<Register> back) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!waiting_.empty()) {
    // The place passes on with what is in it (a null: the waiter opens a
    // connection in it), so open_ stays. Signalled under the lock: the
    // waiter's record lives on its stack, gone as soon as it sees served.
    Waiter* next = waiting_.front();
    waiting_.pop_front();
    next->reg = std::move(back);
    next->served = true;
    next->handed.notify_one();
  } else if (back) {
    idle_.push_back(std::move(back));
  } else {
    --open_;
  }
}

void RegisterPool::With(const std::function<void(Register&)>& body) {
  std::unique_ptr<Register> reg = Take();
  try {
    if (!reg) reg = Register::Open(location_, RegisterAccess::kWrite);
    body(*reg);
  } catch (const DatabaseError&) {
    GiveBack(nullptr);
    throw;
  } catch (...) {
    GiveBack(std::move(reg));
    throw;
  }
  GiveBack(std::move(reg));
}

size_t RegisterPool::Waiting() {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_.size();
}
