// KIPChangeListener: reports every change of the host's IPv4 address table
// to a handler, from a worker thread that waits on the platform's
// address-change notification.
//
// Start, Stop and Release run on the caller's thread; the handler is called
// on the worker. A handler must outlive the listener's Stop. When Stop gives
// up waiting for a worker still inside the handler, that call runs on: the
// handler object must outlive it too, while the listener keeps everything the
// worker uses until the worker has ended (Release then leaves the listener's
// destruction to that end).
#ifndef TALLYVAR_NETLIB_IPCHANGELISTENER_H_
#define TALLYVAR_NETLIB_IPCHANGELISTENER_H_

#include <winsock2.h>

#include <atomic>
#include <memory>

#include "netlib/thread.h"
#include "win32/uniquehandle.h"

class IIPChangeListener;

class IIPChangeListenerHandler {
 public:
  // One call per signalled change. The result is not used by the caller.
  virtual bool OnAddressChange(IIPChangeListener* source) = 0;

 protected:
  ~IIPChangeListenerHandler() = default;
};

class IIPChangeListener {
 public:
  // Starts watching: 1 when the worker runs and the platform's request is
  // pending, else 0 (the worker then runs all the same until Stop). On a
  // started listener: 1, and the first handler stays.
  virtual int Start(IIPChangeListenerHandler* handler) = 0;
  // Stops the worker, waiting up to 5 s for its end, and forgets the
  // handler: 1.
  virtual int Stop() = 0;
  // Stops and destroys the listener.
  virtual void Release() = 0;

 protected:
  ~IIPChangeListener() = default;
};

class KIPChangeListener : public virtual IIPChangeListener, public IThreadHandler {
 public:
  // How long Stop waits for the worker's end.
  static constexpr DWORD kStopTimeout = 5000;

  KIPChangeListener();
  KIPChangeListener(const KIPChangeListener&) = delete;
  KIPChangeListener& operator=(const KIPChangeListener&) = delete;
  // Stops, then waits for the worker's end without limit.
  virtual ~KIPChangeListener();

  int Start(IIPChangeListenerHandler* handler) override;
  int Stop() override;
  void Release() override;
  int Run(KThread* thread) override;

  // A duplicate of the worker's handle while it runs, else empty.
  KernelHandle DuplicateWorkerHandle() { return thread_->DuplicateThreadHandle(); }

 private:
  // Closes the change event; only when no worker waits on it.
  void CloseChangeEvent();

  // The change event is the overlapped record's event member.
  KernelHandle changeEvent_;
  OVERLAPPED overlapped_{};
  HANDLE notification_ = nullptr;
  std::atomic<IIPChangeListenerHandler*> handler_{nullptr};
  std::unique_ptr<KThread> thread_;
};

#endif  // TALLYVAR_NETLIB_IPCHANGELISTENER_H_
