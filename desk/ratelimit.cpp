#include "desk/ratelimit.h"

void RateLimiter::Forget(std::deque<int64_t>* times, int64_t now) const {
  while (!times->empty() && times->front() + window_ <= now) times->pop_front();
}

int64_t RateLimiter::WaitFor(const std::string& address, int64_t now) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = failures_.find(address);
  if (it == failures_.end()) return 0;
  Forget(&it->second, now);
  if (it->second.size() < limit_) return 0;
  return it->second.front() + window_ - now;
}

void RateLimiter::Failed(const std::string& address, int64_t now) {
  std::lock_guard<std::mutex> lock(mutex_);
  Record(address, now);
}

int64_t RateLimiter::FailedWithin(const std::string& address, int64_t now) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = failures_.find(address);
  if (it != failures_.end()) {
    Forget(&it->second, now);
    if (it->second.size() >= limit_) return it->second.front() + window_ - now;
  }
  Record(address, now);
  return 0;
}

void RateLimiter::Record(const std::string& address, int64_t now) {
  if (failures_.size() >= addresses_ && failures_.find(address) == failures_.end()) {
    for (auto it = failures_.begin(); it != failures_.end();) {
      Forget(&it->second, now);
      it = it->second.empty() ? failures_.erase(it) : std::next(it);
    }
    if (failures_.size() >= addresses_) failures_.erase(failures_.begin());
  }
  std::deque<int64_t>& times = failures_[address];
  Forget(&times, now);
  times.push_back(now);
  while (times.size() > limit_) times.pop_front();
}
