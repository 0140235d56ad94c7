#include "netlib/testing/listener_fakes.h"

#include <tlhelp32.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// The one lock over the fake state, and the signal of each change to it.
struct FakeGuard {
  std::mutex lock;
  std::condition_variable changed;
};

FakeGuard& Guard() {
  static FakeGuard* guard = new FakeGuard;
  return *guard;
}

std::string Dotted(IPAddr value) {
  in_addr a;
  a.s_addr = value;
  return inet_ntoa(a);
}

DWORD WINAPI FakeNotifyAddrChange(PHANDLE handle, LPOVERLAPPED overlapped) {
  ListenerFakeState& fake = ListenerFake();
  std::lock_guard<std::mutex> lock(Guard().lock);
  ++fake.notifyCalls;
  DWORD flags = 0;
  if (fake.notifyCalls > 1 && !GetHandleInformation(overlapped->hEvent, &flags)) ++fake.closedEventRenewals;
  fake.changeEvent = overlapped->hEvent;
  *handle = INVALID_HANDLE_VALUE;
  Guard().changed.notify_all();
  return fake.notifyResult;
}

BOOL WINAPI FakeCancelIPChangeNotify(LPOVERLAPPED) {
  ListenerFakeState& fake = ListenerFake();
  std::lock_guard<std::mutex> lock(Guard().lock);
  ++fake.cancelCalls;
  Guard().changed.notify_all();
  return TRUE;
}

DWORD WINAPI FakeSendARP(IPAddr destination, IPAddr, PVOID mac, PULONG length) {
  ListenerFakeState& fake = ListenerFake();
  HANDLE gate;
  ArpAnswer answer;
  {
    std::lock_guard<std::mutex> lock(Guard().lock);
    ++fake.arpCalls;
    ++fake.arpInside;
    gate = fake.arpGate.Get();
    auto it = fake.answers.find(Dotted(destination));
    if (it == fake.answers.end() || it->second.empty()) {
      answer = fake.fallback;
    } else {
      answer = it->second.front();
      if (it->second.size() > 1) it->second.pop_front();
    }
    Guard().changed.notify_all();
  }
  if (gate) WaitForSingleObject(gate, INFINITE);
  DWORD result = answer.result;
  if (result == NO_ERROR) {
    const ULONG reported = answer.length < 0 ? static_cast<ULONG>(answer.mac.size()) : answer.length;
    if (answer.mac.size() > *length) {
      result = ERROR_BUFFER_OVERFLOW;
    } else {
      std::memcpy(mac, answer.mac.data(), answer.mac.size());
      *length = reported;
    }
  }
  std::lock_guard<std::mutex> lock(Guard().lock);
  --fake.arpInside;
  Guard().changed.notify_all();
  return result;
}

DWORD WINAPI FakeGetAdaptersInfo(PIP_ADAPTER_INFO buffer, PULONG size) {
  ListenerFakeState& fake = ListenerFake();
  std::lock_guard<std::mutex> lock(Guard().lock);
  ++fake.tableCalls;
  if (fake.arpInside > 0) ++fake.overlaps;
  Guard().changed.notify_all();
  if (fake.realTable) return GetAdaptersInfo(buffer, size);
  if (fake.table.empty()) return ERROR_NO_DATA;
  return AnswerFakeTable(fake.table, buffer, size);
}

DWORD WINAPI FakeGetIfEntry(PMIB_IFROW row) {
  ListenerFakeState& fake = ListenerFake();
  std::lock_guard<std::mutex> lock(Guard().lock);
  bool down = false;
  for (DWORD index : fake.down) down = down || index == row->dwIndex;
  row->dwAdminStatus = down ? 2 : 1;
  row->dwOperStatus = down ? 2 : 5;
  return NO_ERROR;
}

void Reset(ListenerFakeState& fake) {
  std::lock_guard<std::mutex> lock(Guard().lock);
  fake = ListenerFakeState();
}

}  // namespace

ListenerFakeState& ListenerFake() {
  static ListenerFakeState* state = new ListenerFakeState;
  return *state;
}

ScopedListenerFakes::ScopedListenerFakes(bool realTable) {
  Reset(ListenerFake());
  ListenerFake().realTable = realTable;
  KIpHelperApi& api = IpHelper();
  api = RealIpHelper();
  api.getAdaptersInfo = &FakeGetAdaptersInfo;
  api.getIfEntry = &FakeGetIfEntry;
  api.notifyAddrChange = &FakeNotifyAddrChange;
  api.cancelIPChangeNotify = &FakeCancelIPChangeNotify;
  api.sendARP = &FakeSendARP;
}

ScopedListenerFakes::~ScopedListenerFakes() {
  IpHelper() = RealIpHelper();
  Reset(ListenerFake());
}

void WithFake(const std::function<void(ListenerFakeState&)>& change) {
  ListenerFakeState& fake = ListenerFake();
  std::lock_guard<std::mutex> lock(Guard().lock);
  change(fake);
  Guard().changed.notify_all();
}

bool WaitFor(const std::function<bool(ListenerFakeState&)>& condition, DWORD milliseconds) {
  ListenerFakeState& fake = ListenerFake();
  std::unique_lock<std::mutex> lock(Guard().lock);
  return Guard().changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return condition(fake); });
}

bool SignalAddressChange() {
  ListenerFakeState& fake = ListenerFake();
  std::lock_guard<std::mutex> lock(Guard().lock);
  return fake.changeEvent && SetEvent(fake.changeEvent);
}

uintptr_t FreshHandleValue() {
  const KernelHandle probe(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  return reinterpret_cast<uintptr_t>(probe.Get());
}

int ThreadCount() {
  const KernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snapshot) return -1;
  THREADENTRY32 entry;
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Thread32First(snapshot.Get(), &entry); more;
       more = Thread32Next(snapshot.Get(), &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  return count;
}

int SettledThreadCount() {
  const DWORD start = GetTickCount();
  int count = ThreadCount();
  DWORD since = GetTickCount();
  while (GetTickCount() - since < 300 && GetTickCount() - start < 5000) {
    Sleep(20);
    const int now = ThreadCount();
    if (now != count) {
      count = now;
      since = GetTickCount();
    }
  }
  return count;
}

int WaitForThreadCount(int count, DWORD milliseconds) {
  const DWORD start = GetTickCount();
  int now = ThreadCount();
  while (now != count && GetTickCount() - start < milliseconds) {
    Sleep(10);
    now = ThreadCount();
  }
  return now;
}

bool WaitPumping(HANDLE handle, DWORD milliseconds) {
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= milliseconds) return false;
    const DWORD rc = MsgWaitForMultipleObjects(1, &handle, FALSE, milliseconds - elapsed, QS_ALLINPUT);
    if (rc == WAIT_OBJECT_0) return true;
    if (rc != WAIT_OBJECT_0 + 1) return false;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
}

int StressCycles() {
  if (const char* text = std::getenv("TALLYVAR_STRESS_CYCLES")) {
    const int cycles = std::atoi(text);
    if (cycles > 0) return cycles;
  }
  return kStressCycles;
}
