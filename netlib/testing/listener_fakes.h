// Test doubles for the listeners: the address-change notification, its
// cancellation and ARP requests (which the test platform cannot do), the
// interface status, and an adapter table that worker threads may read while
// the test changes it. Every fake is guarded by one lock (outside the state,
// so that a fresh state can be assigned whole), and the test waits for what
// the workers did through WaitFor.
//
// Also the leak measures that work under the test platform: the value of a
// fresh handle (handles are handed out lowest free first, so a leak raises
// it) and the process's thread count from a toolhelp snapshot.
#ifndef TALLYVAR_NETLIB_TESTING_LISTENER_FAKES_H_
#define TALLYVAR_NETLIB_TESTING_LISTENER_FAKES_H_

#include <winsock2.h>
#include <iphlpapi.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "netlib/testing/netlib_test_support.h"
#include "win32/uniquehandle.h"

// One scripted answer to SendARP.
struct ArpAnswer {
  DWORD result = NO_ERROR;
  std::vector<unsigned char> mac;
  // The length SendARP reports; the size of mac when negative.
  long length = -1;
};

// Reset by assigning a fresh value: a field added here starts each test at
// its initial value without being named anywhere else.
struct ListenerFakeState {
  // NotifyAddrChange: every call, the event of the last one, and how many
  // renewals came with an event that was no longer open.
  DWORD notifyResult = ERROR_IO_PENDING;
  int notifyCalls = 0;
  HANDLE changeEvent = nullptr;
  int closedEventRenewals = 0;
  int cancelCalls = 0;

  // SendARP: answers per destination address text, taken in turn, the last
  // one kept; `fallback` for addresses not listed.
  std::map<std::string, std::deque<ArpAnswer>> answers;
  ArpAnswer fallback{ERROR_BAD_NET_NAME, {}, 0};
  int arpCalls = 0;
  // While it holds an event, each request waits until the event is set.
  KernelHandle arpGate;
  int arpInside = 0;

  // GetAdaptersInfo: the table; refreshes made while a request was inside
  // SendARP count as overlaps.
  std::vector<FakeAdapter> table;
  bool realTable = false;
  int tableCalls = 0;
  int overlaps = 0;

  // GetIfEntry: indexes answered as down; every other one is up.
  std::vector<DWORD> down;
};

ListenerFakeState& ListenerFake();

// Installs the fakes (the real adapter table when realTable) for the life of
// the scope; restores the real functions at its end.
class ScopedListenerFakes {
 public:
  explicit ScopedListenerFakes(bool realTable = false);
  ~ScopedListenerFakes();
  ScopedListenerFakes(const ScopedListenerFakes&) = delete;
  ScopedListenerFakes& operator=(const ScopedListenerFakes&) = delete;
};

// Changes the fake state under its lock.
void WithFake(const std::function<void(ListenerFakeState&)>& change);
// Waits up to `milliseconds` for `condition` on the fake state; its last value.
bool WaitFor(const std::function<bool(ListenerFakeState&)>& condition, DWORD milliseconds = 15000);
// Signals the event of the last NotifyAddrChange request: one address change.
bool SignalAddressChange();

// The value of a handle created now (and closed again).
uintptr_t FreshHandleValue();
// The threads of this process, from a toolhelp snapshot; -1 when it fails.
int ThreadCount();
// The thread count once it has stayed the same for a while: the snapshot
// still lists a thread for a short time after its end.
int SettledThreadCount();
// Waits up to `milliseconds` for the thread count to be `count`: the last count.
int WaitForThreadCount(int count, DWORD milliseconds = 15000);
// Waits on `handle` while dispatching this thread's messages: true when it
// was signalled within `milliseconds`.
bool WaitPumping(HANDLE handle, DWORD milliseconds);

// Cycles of the stress tests: TALLYVAR_STRESS_CYCLES when set to a positive
// number, else kStressCycles.
constexpr int kStressCycles = 10000;
int StressCycles();

#endif  // TALLYVAR_NETLIB_TESTING_LISTENER_FAKES_H_
