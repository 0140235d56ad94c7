// KIPConflictListener: detects IPv4 address conflicts. For every address of
// every connected adapter it sends an ARP request for the host's own address
// and compares the answering hardware address with the adapter's own. It
// checks when it starts and again after every address-table change, and
// tells its handler whenever the result differs from the previous one.
//
// Threads: the embedded change listener's worker learns of changes; a check
// thread refreshes the adapter list and runs the checks. A refresh never
// overlaps a check: whoever starts a check refreshes first while it holds the
// right to check, and a change that arrives during a check is handled by the
// check thread itself, which refreshes and checks once more before it ends,
// so the state a change left behind is always checked.
//
// A handler must outlive the listener's Stop, and beyond it any handler call
// that a timed-out Stop left running (see KIPChangeListener).
#ifndef TALLYVAR_NETLIB_IPCONFLICTLISTENER_H_
#define TALLYVAR_NETLIB_IPCONFLICTLISTENER_H_

#include <winsock2.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

#include "netlib/ipchangelistener.h"
#include "netlib/networkadaptermanager.h"
#include "netlib/thread.h"

class IIPConflictListener;

class IIPConflictListenerHandler {
 public:
  // conflict: whether the last check found one; address: the conflicting
  // address text when conflict is set (empty when only a hardware-address
  // length differed), else null; index: that adapter's interface index, else
  // 0. Called on the check thread.
  virtual void OnConflictChange(bool conflict, const char* address, unsigned index, IIPConflictListener* source) = 0;

 protected:
  ~IIPConflictListenerHandler() = default;
};

class IIPConflictListener {
 public:
  // Refreshes the adapters and starts watching and the first check: 1 when
  // both the change listener and the check started, else 0.
  virtual int Start(IIPConflictListenerHandler* handler) = 0;
  // Stops watching and the check (waiting up to 5 s for each) and forgets the
  // handler: what the change listener's Stop returned.
  virtual int Stop() = 0;
  // Stops and destroys the listener.
  virtual void Release() = 0;

 protected:
  ~IIPConflictListener() = default;
};

class KIPConflictListener : public virtual IIPConflictListener,
                            public IIPChangeListenerHandler,
                            public IThreadHandler {
 public:
  // How the answer ERROR_GEN_FAILURE (31) to an ARP request is read. Older
  // systems (NT before version 6) give it for an address in use elsewhere: a
  // conflict. Newer ones give it for transient failures, which are retried.
  enum ArpMode { kArpModeOfSystem, kArpModeLegacy, kArpModeCurrent };

  static constexpr DWORD kStopTimeout = 5000;
  // Failed checks are retried after this pause...
  static constexpr DWORD kRetryPause = 200;
  // ...until more than this has passed since the first.
  static constexpr DWORD kRetryLimit = 10000;
  // Characters of an address text, terminator included, that a check keeps.
  static constexpr size_t kAddressBufferSize = 128;
  // Hardware-address bytes an ARP answer may fill.
  static constexpr ULONG kHardwareBufferSize = 8;

  // kArpModeOfSystem reads the system's version: legacy on NT-family systems
  // before version 6 and when the version cannot be read.
  explicit KIPConflictListener(ArpMode mode = kArpModeOfSystem);
  KIPConflictListener(const KIPConflictListener&) = delete;
  KIPConflictListener& operator=(const KIPConflictListener&) = delete;
  // Stops, then waits for both threads' end without limit.
  virtual ~KIPConflictListener();

  int Start(IIPConflictListenerHandler* handler) override;
  int Stop() override;
  void Release() override;
  // The check thread: checks, retries failures, reports a changed result,
  // and checks again while changes arrived meanwhile.
  int Run(KThread* thread) override;
  // One pass over the connected adapters' addresses: 0 with *conflict set,
  // or the platform's error of a failed ARP request. `address` (when given)
  // holds kAddressBufferSize characters and receives the last address
  // answered by a foreign hardware address; *index that adapter's index.
  virtual DWORD CheckConflicts(bool* conflict, char* address, unsigned* index);
  // From the change listener's worker: refreshes and starts a check, or
  // leaves the change to the running check. True when `source` is this
  // listener's own change listener.
  bool OnAddressChange(IIPChangeListener* source) override;

  bool IsLegacyArpMode() const { return legacyArp_; }
  // True from a check's start until its thread has finished its last pass.
  bool IsChecking();

 private:
  // Claims the right to check (and so to refresh): true when listening and
  // no check runs; while a check runs, marks it to check once more.
  bool ClaimCheck();
  // With the claim held and the adapters refreshed: starts the check thread;
  // gives the claim up when that fails.
  bool StartClaimedCheck();

  std::atomic<IIPConflictListenerHandler*> handler_{nullptr};
  std::unique_ptr<KIPChangeListener> changeListener_;
  std::unique_ptr<KThread> thread_;
  int lastState_ = 0;
  KNetworkAdapterManager adapters_;
  bool legacyArp_;

  // Guards the three flags below.
  std::mutex lock_;
  // Between Start and Stop: changes start checks.
  bool listening_ = false;
  // A check claimed and not yet finished.
  bool checking_ = false;
  // A change arrived while a check ran.
  bool changedDuringCheck_ = false;
};

#endif  // TALLYVAR_NETLIB_IPCONFLICTLISTENER_H_
