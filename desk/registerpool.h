// Connections to the register for the desk's workers: one per worker at
// most, opened when first needed and kept. A connection whose call failed
// with a database error is closed rather than returned (it may be broken:
// a restarted server, a lost socket), so the next call opens a fresh one.
#ifndef TALLYVAR_DESK_REGISTERPOOL_H_
#define TALLYVAR_DESK_REGISTERPOOL_H_

#include <condition_variable>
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

 private:
  const std::string location_;
  const size_t size_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<Register>> idle_;
  size_t open_ = 0;
};

#endif  // TALLYVAR_DESK_REGISTERPOOL_H_
