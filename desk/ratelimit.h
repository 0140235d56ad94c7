// Failed tries (activation codes, staff sign-ins), counted per client
// address: after `limit`
// failures within `window` seconds, an address is refused until its oldest
// failure leaves the window. Guessing codes is hopeless anyway (115 random
// bits); this keeps a guesser from loading the register. Thread-safe; holds
// at most `addresses` addresses (the stalest go first).
#ifndef TALLYVAR_DESK_RATELIMIT_H_
#define TALLYVAR_DESK_RATELIMIT_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

class RateLimiter {
 public:
  RateLimiter(size_t limit, int64_t window, size_t addresses = 100000)
      : limit_(limit), window_(window), addresses_(addresses) {}

  // 0 when the address may try now, else the seconds until it may.
  int64_t WaitFor(const std::string& address, int64_t now);
  void Failed(const std::string& address, int64_t now);
  // A failure, checked and counted in one step (for a caller that tries
  // first, as the staff's sign-in does: the right token must never wait):
  // 0 when the address was within its limit (the failure counted), else the
  // seconds until it may try again (not counted: a refused try does not
  // push the wait further out). Parallel failures from one address never
  // get more than `limit` zeros within a window.
  int64_t FailedWithin(const std::string& address, int64_t now);

 private:
  void Forget(std::deque<int64_t>* times, int64_t now) const;
  void Record(const std::string& address, int64_t now);  // with mutex_ held

  const size_t limit_;
  const int64_t window_;
  const size_t addresses_;
  std::mutex mutex_;
  std::map<std::string, std::deque<int64_t>> failures_;
};

#endif  // TALLYVAR_DESK_RATELIMIT_H_
