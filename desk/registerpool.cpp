#include "desk/registerpool.h"

std::exception_ptr RegisterPool::Run(std::unique_ptr<Register>& reg, const std::function<void(Register&)>& body) {
  try {
    if (!reg) reg = Register::Open(location_, RegisterAccess::kWrite);
    body(*reg);
  } catch (const DatabaseError&) {
    reg.reset();
    return std::current_exception();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

void RegisterPool::GiveBack(std::unique_ptr<Register> back) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!waiting_.empty()) {
    // The place passes on with what is in it (a null: the waiter opens a
    // connection in it), so open_ stays. Signalled under the lock: the
    // waiter's record lives on its stack, gone as soon as it sees handed.
    Waiter* next = waiting_.front();
    waiting_.pop_front();
    next->reg = std::move(back);
    next->handed = true;
    next->woken.notify_one();
  } else if (back) {
    idle_.push_back(std::move(back));
  } else {
    --open_;
  }
}

void RegisterPool::With(const std::function<void(Register&)>& body) {
  std::unique_ptr<Register> reg;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    bool mine = false;
    // Only with no one waiting: a newcomer never passes the queue.
    if (waiting_.empty()) {
      if (!idle_.empty()) {
        reg = std::move(idle_.back());
        idle_.pop_back();
        mine = true;
      } else if (open_ < size_) {
        ++open_;
        mine = true;
      }
    }
    if (!mine) {
      Waiter me;
      me.body = &body;
      waiting_.push_back(&me);
      me.woken.wait(lock, [&me] { return me.ran || me.handed; });
      if (me.ran) {
        if (me.failure) std::rethrow_exception(me.failure);
        return;
      }
      reg = std::move(me.reg);
    }
  }
  const std::exception_ptr failure = Run(reg, body);
  for (int served = 0; served < kServedInTurn; ++served) {
    Waiter* next;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (waiting_.empty()) break;
      next = waiting_.front();
      waiting_.pop_front();
    }
    std::exception_ptr itsFailure = Run(reg, *next->body);
    std::lock_guard<std::mutex> lock(mutex_);
    next->failure = std::move(itsFailure);
    next->ran = true;
    next->woken.notify_one();
  }
  GiveBack(std::move(reg));
  if (failure) std::rethrow_exception(failure);
}

size_t RegisterPool::Waiting() {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_.size();
}
