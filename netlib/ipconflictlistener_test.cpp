#include "netlib/ipconflictlistener.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "netlib/testing/listener_fakes.h"
#include "win32/testing/host_adapters.h"
#include "win32/testing/scratch_registry.h"
#include "win32/uniquehandle.h"

namespace {

const std::vector<unsigned char> kMacA = {0x02, 0x00, 0x5E, 0x10, 0x00, 0x01};
const std::vector<unsigned char> kMacB = {0x02, 0x00, 0x5E, 0x10, 0x00, 0x02};
const std::vector<unsigned char> kMacC = {0x02, 0x00, 0x5E, 0x10, 0x00, 0x03};
const std::vector<unsigned char> kForeign = {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};

FakeAdapter Adapter(DWORD index, std::vector<unsigned char> mac, std::vector<std::string> addresses) {
  FakeAdapter a;
  char name[64];
  std::snprintf(name, sizeof name, "{6C0F0000-0000-4000-8000-%012lu}", static_cast<unsigned long>(index));
  a.name = name;
  a.description = "conflict test adapter";
  a.index = index;
  a.mac = std::move(mac);
  for (const std::string& address : addresses) a.addresses.emplace_back(address, "255.255.255.0");
  return a;
}

// A: two addresses; B: one; C: one, and down unless said otherwise.
std::vector<FakeAdapter> Table() {
  return {Adapter(7101, kMacA, {"10.0.0.1", "10.0.0.2"}), Adapter(7102, kMacB, {"10.0.1.1"}),
          Adapter(7103, kMacC, {"10.0.2.1"})};
}

ArpAnswer Own(const std::vector<unsigned char>& mac) { return ArpAnswer{NO_ERROR, mac, -1}; }
ArpAnswer Foreign() { return ArpAnswer{NO_ERROR, kForeign, -1}; }
ArpAnswer Failure(DWORD code) { return ArpAnswer{code, {}, 0}; }

// Every address answered by its own adapter.
std::map<std::string, std::deque<ArpAnswer>> AllOwn() {
  return {{"10.0.0.1", {Own(kMacA)}}, {"10.0.0.2", {Own(kMacA)}}, {"10.0.1.1", {Own(kMacB)}},
          {"10.0.2.1", {Own(kMacC)}}};
}

// Reports as "true 10.0.0.2 7101", "false null 0".
class ReportRecorder : public IIPConflictListenerHandler {
 public:
  void OnConflictChange(bool conflict, const char* address, unsigned index, IIPConflictListener*) override {
    std::lock_guard<std::mutex> lock(lock_);
    reports_.push_back(std::string(conflict ? "true " : "false ") + (address ? "'" + std::string(address) + "'" : "null") +
                       " " + std::to_string(index));
  }
  std::vector<std::string> Reports() {
    std::lock_guard<std::mutex> lock(lock_);
    return reports_;
  }
  bool WaitForReports(size_t count) {
    const DWORD start = GetTickCount();
    while (Reports().size() < count) {
      if (GetTickCount() - start > 15000) return false;
      Sleep(5);
    }
    return true;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> reports_;
};

bool WaitForCheckEnd(KIPConflictListener& listener) {
  const DWORD start = GetTickCount();
  while (listener.IsChecking()) {
    if (GetTickCount() - start > 30000) return false;
    Sleep(5);
  }
  return true;
}

class ConflictListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(hklm_.ok());
    WithFake([](ListenerFakeState& f) {
      f.table = Table();
      f.down = {7103};
      f.answers = AllOwn();
    });
  }
  // The scratch registry keeps the host's own configuration out of reach.
  ScratchHklm hklm_;
  ScopedListenerFakes fakes_;
};

TEST_F(ConflictListenerTest, OneCheckReportsWhatItFinds) {
  struct Scenario {
    const char* name;
    KIPConflictListener::ArpMode mode;
    std::vector<DWORD> down;
    std::map<std::string, std::deque<ArpAnswer>> changes;  // over AllOwn()
    std::vector<std::string> reports;
    int arpCalls;  // -1: not checked
  };
  const Scenario scenarios[] = {
      {"every address answered by its own adapter", KIPConflictListener::kArpModeCurrent, {7103}, {}, {}, 3},
      {"no connected adapter", KIPConflictListener::kArpModeCurrent, {7101, 7102, 7103}, {}, {}, 0},
      {"a foreign answer on a down adapter is not asked", KIPConflictListener::kArpModeCurrent, {7103},
       {{"10.0.2.1", {Foreign()}}}, {}, 3},
      {"one address answered by a foreign adapter", KIPConflictListener::kArpModeCurrent, {7103},
       {{"10.0.0.2", {Foreign()}}}, {"true '10.0.0.2' 7101"}, 3},
      {"two foreign answers: the last is reported", KIPConflictListener::kArpModeCurrent, {7103},
       {{"10.0.0.1", {Foreign()}}, {"10.0.1.1", {Foreign()}}}, {"true '10.0.1.1' 7102"}, 3},
      {"a length mismatch alone names no address", KIPConflictListener::kArpModeCurrent, {7103},
       {{"10.0.1.1", {ArpAnswer{NO_ERROR, kMacB, 4}}}}, {"true '' 0"}, 3},
      {"an answer longer than the buffer is a mismatch", KIPConflictListener::kArpModeCurrent, {7103},
       {{"10.0.1.1", {ArpAnswer{NO_ERROR, kMacB, 12}}}}, {"true '' 0"}, 3},
      {"legacy: error 31 is a conflict at once", KIPConflictListener::kArpModeLegacy, {7103},
       {{"10.0.0.2", {Failure(ERROR_GEN_FAILURE)}}}, {"true '10.0.0.2' 7101"}, 2},
      {"legacy: another error is retried", KIPConflictListener::kArpModeLegacy, {7103},
       {{"10.0.0.1", {Failure(ERROR_BAD_NET_NAME), Own(kMacA)}}, {"10.0.1.1", {Foreign()}}},
       {"true '10.0.1.1' 7102"}, 4},
      {"current: error 31 is retried until an answer comes", KIPConflictListener::kArpModeCurrent, {7103},
       {{"10.0.0.2", {Failure(ERROR_GEN_FAILURE), Failure(ERROR_GEN_FAILURE), Foreign()}}},
       {"true '10.0.0.2' 7101"}, 7},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    WithFake([&](ListenerFakeState& f) {
      f.down = s.down;
      f.answers = AllOwn();
      for (const auto& change : s.changes) f.answers[change.first] = change.second;
      f.arpCalls = 0;
    });
    ReportRecorder recorder;
    KIPConflictListener listener(s.mode);
    ASSERT_EQ(1, listener.Start(&recorder));
    ASSERT_TRUE(WaitForCheckEnd(listener));
    EXPECT_EQ(s.reports, recorder.Reports());
    if (s.arpCalls >= 0) {
      EXPECT_EQ(s.arpCalls, ListenerFake().arpCalls);
    }
    listener.Stop();
  }
}

TEST_F(ConflictListenerTest, AChangeThatClearsTheConflictReportsFalseWithNoAddress) {
  WithFake([](ListenerFakeState& f) { f.answers["10.0.1.1"] = {Foreign()}; });
  ReportRecorder recorder;
  KIPConflictListener listener(KIPConflictListener::kArpModeCurrent);
  ASSERT_EQ(1, listener.Start(&recorder));
  ASSERT_TRUE(recorder.WaitForReports(1));
  WithFake([](ListenerFakeState& f) { f.answers = AllOwn(); });
  ASSERT_TRUE(SignalAddressChange());
  ASSERT_TRUE(recorder.WaitForReports(2));
  EXPECT_EQ((std::vector<std::string>{"true '10.0.1.1' 7102", "false null 0"}), recorder.Reports());
  // The same state again: nothing new to say.
  ASSERT_TRUE(SignalAddressChange());
  ASSERT_TRUE(WaitFor([](ListenerFakeState& f) { return f.notifyCalls == 3; }));
  ASSERT_TRUE(WaitForCheckEnd(listener));
  EXPECT_EQ(2u, recorder.Reports().size());
  EXPECT_EQ(1, listener.Stop());
}

TEST_F(ConflictListenerTest, TheLastStateSurvivesStopAndStart) {
  WithFake([](ListenerFakeState& f) { f.answers["10.0.0.1"] = {Foreign()}; });
  ReportRecorder recorder;
  KIPConflictListener listener(KIPConflictListener::kArpModeCurrent);
  ASSERT_EQ(1, listener.Start(&recorder));
  ASSERT_TRUE(recorder.WaitForReports(1));
  ASSERT_TRUE(WaitForCheckEnd(listener));
  listener.Stop();
  ASSERT_EQ(1, listener.Start(&recorder));
  ASSERT_TRUE(WaitForCheckEnd(listener));
  EXPECT_EQ(1u, recorder.Reports().size());
  listener.Stop();
}

// A change during a check: the check is not overlapped by the change's
// refresh, and the state the change left behind is checked afterwards. The
// change adds an address that only a fresh list holds.
TEST_F(ConflictListenerTest, AChangeDuringACheckIsCheckedAfterItWithoutOverlap) {
  WithFake([](ListenerFakeState& f) { f.arpGate.Reset(CreateEventA(nullptr, TRUE, FALSE, nullptr)); });
  ReportRecorder recorder;
  KIPConflictListener listener(KIPConflictListener::kArpModeCurrent);
  ASSERT_EQ(1, listener.Start(&recorder));
  ASSERT_TRUE(WaitFor([](ListenerFakeState& f) { return f.arpInside == 1; }));
  const int tablesBefore = ListenerFake().tableCalls;
  WithFake([](ListenerFakeState& f) {
    f.table[1].addresses.emplace_back("10.0.1.9", "255.255.255.0");
    f.answers["10.0.1.9"] = {Foreign()};
  });
  for (int change = 1; change <= 2; ++change) {
    ASSERT_TRUE(SignalAddressChange());
    ASSERT_TRUE(WaitFor([&](ListenerFakeState& f) { return f.notifyCalls == 1 + change; }));
  }
  WithFake([&](ListenerFakeState& f) {
    EXPECT_EQ(tablesBefore, f.tableCalls) << "refreshed during the check";
    SetEvent(f.arpGate.Get());
  });
  ASSERT_TRUE(recorder.WaitForReports(1));
  ASSERT_TRUE(WaitForCheckEnd(listener));
  EXPECT_EQ((std::vector<std::string>{"true '10.0.1.9' 7102"}), recorder.Reports());
  WithFake([&](ListenerFakeState& f) {
    EXPECT_EQ(0, f.overlaps);
    EXPECT_LT(tablesBefore, f.tableCalls) << "no refresh after the check";
  });
  listener.Stop();
}

TEST_F(ConflictListenerTest, AStopDuringTheRetriesEndsTheCheckWithoutAReport) {
  const int before = SettledThreadCount();
  WithFake([](ListenerFakeState& f) {
    f.answers["10.0.0.2"] = {Failure(ERROR_GEN_FAILURE)};
    f.answers["10.0.1.1"] = {Foreign()};
  });
  ReportRecorder recorder;
  KIPConflictListener listener(KIPConflictListener::kArpModeCurrent);
  ASSERT_EQ(1, listener.Start(&recorder));
  ASSERT_TRUE(WaitFor([](ListenerFakeState& f) { return f.arpCalls >= 5; }));
  EXPECT_TRUE(listener.IsChecking());
  EXPECT_EQ(1, listener.Stop());
  EXPECT_FALSE(listener.IsChecking());
  EXPECT_EQ(before, WaitForThreadCount(before));
  EXPECT_TRUE(recorder.Reports().empty());
}

// Addresses read from the registry may be longer than any address; what a
// check keeps of them fits its buffer.
TEST_F(ConflictListenerTest, ALongAddressTextIsCutToTheBuffer) {
  FakeAdapter unaddressed = Adapter(7104, kMacC, {"0.0.0.0"});
  const std::string interfaceKey = InterfaceKey(unaddressed.name);
  ASSERT_TRUE(AddTcpipAdapter(hklm_, unaddressed.name, 0));
  const std::string longText = "10.0.4.1" + std::string(300, '9');
  ASSERT_TRUE(hklm_.SetMultiString(interfaceKey, "IPAddress", {longText}));
  ASSERT_TRUE(hklm_.SetMultiString(interfaceKey, "SubnetMask", {"255.255.255.0"}));
  WithFake([&](ListenerFakeState& f) {
    f.table = {unaddressed};
    f.answers = {{"255.255.255.255", {Foreign()}}};
  });
  ReportRecorder recorder;
  KIPConflictListener listener(KIPConflictListener::kArpModeCurrent);
  ASSERT_EQ(1, listener.Start(&recorder));
  ASSERT_TRUE(recorder.WaitForReports(1));
  const std::string expected = "true '" + longText.substr(0, KIPConflictListener::kAddressBufferSize - 1) + "' 7104";
  EXPECT_EQ(std::vector<std::string>{expected}, recorder.Reports());
  listener.Stop();
}

// Release gives up on a check thread stuck in its handler after the stop
// time-out; the listener goes once that thread has ended.
TEST_F(ConflictListenerTest, ReleaseAfterAStopTimeOutFreesNothingUnderTheCheck) {
  class StuckRecorder : public IIPConflictListenerHandler {
   public:
    void OnConflictChange(bool, const char*, unsigned, IIPConflictListener*) override {
      entered = true;
      WaitForSingleObject(gate.Get(), INFINITE);
      left = true;
    }
    KernelHandle gate{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<bool> entered{false};
    std::atomic<bool> left{false};
  } recorder;
  const int before = SettledThreadCount();
  WithFake([](ListenerFakeState& f) { f.answers["10.0.0.1"] = {Foreign()}; });
  auto* listener = new KIPConflictListener(KIPConflictListener::kArpModeCurrent);
  ASSERT_EQ(1, listener->Start(&recorder));
  while (!recorder.entered) Sleep(5);
  listener->Release();
  EXPECT_FALSE(recorder.left);
  SetEvent(recorder.gate.Get());
  EXPECT_EQ(before, WaitForThreadCount(before));
  EXPECT_TRUE(recorder.left);
}

TEST(ConflictListenerOnThePlatform, TheArpModeFollowsTheSystemUnlessChosen) {
  // The test platform reports version 6.1.
  EXPECT_FALSE(KIPConflictListener().IsLegacyArpMode());
  EXPECT_TRUE(KIPConflictListener(KIPConflictListener::kArpModeLegacy).IsLegacyArpMode());
  EXPECT_FALSE(KIPConflictListener(KIPConflictListener::kArpModeCurrent).IsLegacyArpMode());
}

// The host's real adapter table, marked connected: its first addressed
// adapter answered by its own hardware address, then by a foreign one.
TEST(ConflictListenerOnThePlatform, ChecksTheHostsOwnAdapters) {
  HostAdapterTable host;
  ASSERT_EQ(static_cast<DWORD>(NO_ERROR), host.status());
  const IP_ADAPTER_INFO* addressed = nullptr;
  for (const IP_ADAPTER_INFO* record : host.records())
    if (!addressed && std::string(record->IpAddressList.IpAddress.String) != "0.0.0.0") addressed = record;
  ASSERT_NE(nullptr, addressed) << "the host has no addressed adapter";
  const std::string address = addressed->IpAddressList.IpAddress.String;
  const std::vector<unsigned char> mac(addressed->Address, addressed->Address + addressed->AddressLength);

  ScopedListenerFakes fakes(true);
  WithFake([&](ListenerFakeState& f) { f.fallback = ArpAnswer{NO_ERROR, mac, -1}; });
  ReportRecorder recorder;
  KIPConflictListener listener(KIPConflictListener::kArpModeCurrent);
  ASSERT_EQ(1, listener.Start(&recorder));
  ASSERT_TRUE(WaitForCheckEnd(listener));
  EXPECT_TRUE(recorder.Reports().empty());
  EXPECT_GE(ListenerFake().arpCalls, 1);

  WithFake([&](ListenerFakeState& f) { f.answers[address] = {Foreign()}; });
  ASSERT_TRUE(SignalAddressChange());
  ASSERT_TRUE(recorder.WaitForReports(1));
  EXPECT_EQ((std::vector<std::string>{"true '" + address + "' " + std::to_string(addressed->Index)}),
            recorder.Reports());
  listener.Stop();
}

}  // namespace
