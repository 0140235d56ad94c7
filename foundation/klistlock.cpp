#include "foundation/klistlock.h"

#ifdef _WIN32
#include <windows.h>

struct KRecursiveLock::Impl {
  CRITICAL_SECTION section;
};

KRecursiveLock::KRecursiveLock() : impl_(new Impl) { InitializeCriticalSection(&impl_->section); }
KRecursiveLock::~KRecursiveLock() {
  DeleteCriticalSection(&impl_->section);
  delete impl_;
}
void KRecursiveLock::Lock() { EnterCriticalSection(&impl_->section); }
void KRecursiveLock::Unlock() { LeaveCriticalSection(&impl_->section); }

#else
#include <mutex>

struct KRecursiveLock::Impl {
  std::recursive_mutex mutex;
};

KRecursiveLock::KRecursiveLock() : impl_(new Impl) {}
KRecursiveLock::~KRecursiveLock() { delete impl_; }
void KRecursiveLock::Lock() { impl_->mutex.lock(); }
void KRecursiveLock::Unlock() { impl_->mutex.unlock(); }

#endif
