#include <gtest/gtest.h>

#include <string>

#include "netlib/ipaddrvalidator.h"
#include "netlib/ipchangelistener.h"
#include "netlib/ipconflictlistener.h"
#include "netlib/networkadaptermanager.h"
#include "netlib/networkadapternetshconf.h"
#include "netlib/networkadapterregconf.h"
#include "netlib/testing/listener_fakes.h"

namespace {

// Counts its destructions, so that a Release through any interface shows.
class CountedManager : public KNetworkAdapterManager {
 public:
  explicit CountedManager(int* destroyed) : destroyed_(destroyed) {}
  ~CountedManager() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

void* const kUntouched = reinterpret_cast<void*>(0x5A5A5A5A);

TEST(GetInterface, TheManagersOwnInterfacesAreTheManager) {
  int destroyed = 0;
  auto* manager = new CountedManager(&destroyed);
  INetworkAdapterManager2* two = manager;
  void* out = kUntouched;
  ASSERT_EQ(1, two->GetInterface("INetworkAdapterManager", &out));
  EXPECT_EQ(static_cast<INetworkAdapterManager*>(manager), out);
  out = kUntouched;
  ASSERT_EQ(1, static_cast<IAlternateIPAddress*>(manager)->GetInterface("INetworkAdapterManager2", &out));
  EXPECT_EQ(static_cast<INetworkAdapterManager2*>(manager), out);
  out = kUntouched;
  ASSERT_EQ(1, two->GetInterface("IAlternateIPAddress", &out));
  EXPECT_EQ(static_cast<IAlternateIPAddress*>(manager), out);

  void* first = kUntouched;
  ASSERT_EQ(1, two->GetInterface("INetworkAdapterManager", &first));
  static_cast<INetworkAdapterManager*>(first)->Release();
  EXPECT_EQ(1, destroyed);
}

TEST(GetInterface, UnknownNamesAndNullArgumentsLeaveOutUnchanged) {
  KNetworkAdapterManager manager;
  const char* const names[] = {"inetworkadaptermanager", "INetworkAdapterManager ", "INetworkAdapterManager2x",
                               "IIPChangeListenerHandler", "IIPChange", "", "INetworkAdapter"};
  for (const char* name : names) {
    void* out = kUntouched;
    EXPECT_EQ(0, manager.GetInterface(name, &out)) << "'" << name << "'";
    EXPECT_EQ(kUntouched, out) << "'" << name << "'";
  }
  void* out = kUntouched;
  EXPECT_EQ(0, manager.GetInterface(nullptr, &out));
  EXPECT_EQ(kUntouched, out);
  EXPECT_EQ(0, manager.GetInterface("IIPChangeListener", nullptr));
}

TEST(GetInterface, NewObjectsAreDistinctAndOutliveTheManager) {
  ScopedListenerFakes fakes;
  const int threadsBefore = SettledThreadCount();
  auto* manager = new KNetworkAdapterManager;
  void* change1 = nullptr;
  void* change2 = nullptr;
  void* conflict = nullptr;
  void* regconf = nullptr;
  void* netshconf = nullptr;
  void* validator = nullptr;
  ASSERT_EQ(1, manager->GetInterface("IIPChangeListener", &change1));
  ASSERT_EQ(1, manager->GetInterface("IIPChangeListener", &change2));
  ASSERT_EQ(1, manager->GetInterface("IIPConflictListener", &conflict));
  ASSERT_EQ(1, manager->GetInterface("INetworkAdapterRegConf", &regconf));
  ASSERT_EQ(1, manager->GetInterface("INetworkAdapterNetshConf", &netshconf));
  ASSERT_EQ(1, manager->GetInterface("IIPAddrValidator", &validator));
  EXPECT_NE(change1, change2);
  EXPECT_NE(nullptr, dynamic_cast<KIPChangeListener*>(static_cast<IIPChangeListener*>(change1)));
  EXPECT_NE(nullptr, dynamic_cast<KIPConflictListener*>(static_cast<IIPConflictListener*>(conflict)));
  auto* conf = dynamic_cast<KNetworkAdapterRegConf*>(static_cast<INetworkAdapterRegConf*>(regconf));
  ASSERT_NE(nullptr, conf);
  EXPECT_STREQ("", conf->GetAdapterName());
  auto* netsh = dynamic_cast<KNetworkAdapterNetshConf*>(static_cast<INetworkAdapterNetshConf*>(netshconf));
  ASSERT_NE(nullptr, netsh);
  EXPECT_STREQ("", netsh->GetAdapterName());
  auto* checker = dynamic_cast<KIPAddrValidator*>(static_cast<IIPAddrValidator*>(validator));
  ASSERT_NE(nullptr, checker);
  manager->Release();

  // Each still works after the manager has gone.
  EXPECT_TRUE(checker->IsWellFormed("192.168.1.10"));

  class Quiet : public IIPChangeListenerHandler {
    bool OnAddressChange(IIPChangeListener*) override { return true; }
  } quiet;
  auto* listener = static_cast<IIPChangeListener*>(change1);
  EXPECT_EQ(1, listener->Start(&quiet));
  EXPECT_EQ(threadsBefore + 1, WaitForThreadCount(threadsBefore + 1));
  listener->Release();
  static_cast<IIPChangeListener*>(change2)->Release();
  static_cast<IIPConflictListener*>(conflict)->Release();
  static_cast<INetworkAdapterRegConf*>(regconf)->Release();
  static_cast<INetworkAdapterNetshConf*>(netshconf)->Release();
  checker->Release();
  EXPECT_EQ(threadsBefore, WaitForThreadCount(threadsBefore));
}

}  // namespace
