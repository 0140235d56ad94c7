#include "desk/registerpool.h"

void RegisterPool::With(const std::function<void(Register&)>& body) {
  std::unique_ptr<Register> reg;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    freed_.wait(lock, [this] { return !idle_.empty() || open_ < size_; });
    if (!idle_.empty()) {
      reg = std::move(idle_.back());
      idle_.pop_back();
    } else {
      ++open_;
    }
  }
  // Back to the pool: the connection, or (null) its place.
  const auto giveBack = [this](std::unique_ptr<Register> back) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (back)
      idle_.push_back(std::move(back));
    else
      --open_;
    freed_.notify_one();
  };
  try {
    if (!reg) reg = Register::Open(location_, RegisterAccess::kWrite);
    body(*reg);
  } catch (const DatabaseError&) {
    giveBack(nullptr);
    throw;
  } catch (...) {
    giveBack(std::move(reg));
    throw;
  }
  giveBack(std::move(reg));
}
