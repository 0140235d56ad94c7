// KRecursiveLock: the re-entrant lock a KIDoubleList owns when no external
// lock is given. A critical section on Windows, std::recursive_mutex
// elsewhere; the platform type stays out of this header.
#ifndef TALLYVAR_FOUNDATION_KLISTLOCK_H_
#define TALLYVAR_FOUNDATION_KLISTLOCK_H_

class KRecursiveLock {
 public:
  KRecursiveLock();
  ~KRecursiveLock();
  KRecursiveLock(const KRecursiveLock&) = delete;
  KRecursiveLock& operator=(const KRecursiveLock&) = delete;

  // The owning thread may Lock again; each Lock needs its Unlock.
  void Lock();
  void Unlock();

 private:
  struct Impl;
  Impl* impl_;
};

#endif  // TALLYVAR_FOUNDATION_KLISTLOCK_H_
