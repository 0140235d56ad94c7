#include "netlib/networkadaptermanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "netlib/networkadapterpcilocation.h"
#include "netlib/testing/netlib_test_support.h"
#include "netlib/wminetworkadapter.h"
#include "win32/testing/host_adapters.h"
#include "win32/testing/scratch_registry.h"
#include "win32/uniquehandle.h"

namespace {

FakeAdapter Adapter(DWORD index, const char* description, UINT type, std::vector<std::pair<std::string, std::string>> addresses) {
  FakeAdapter a;
  char name[64];
  std::snprintf(name, sizeof name, "{5E1F0000-0000-4000-8000-%012lu}", static_cast<unsigned long>(index));
  a.name = name;
  a.description = description;
  a.index = index;
  a.type = type;
  a.mac = {0x02, 0, 0, 0, 0, static_cast<unsigned char>(index)};
  a.addresses = std::move(addresses);
  return a;
}

// Indexes 7012 and 7007, out of index order and clear of the host's own
// interfaces, then a wireless adapter.
std::vector<FakeAdapter> ThreeAdapters() {
  return {
      Adapter(7012, "beta wired", 6, {{"192.168.1.10", "255.255.255.0"}, {"10.1.2.3", "255.0.0.0"}}),
      Adapter(7007, "Alpha wired", 6, {{"172.16.4.5", "255.255.0.0"}}),
      Adapter(7009, "gamma wireless", 71, {{"192.168.1.77", "255.255.255.0"}}),
  };
}

std::vector<unsigned> Indexes(KNetworkAdapterManager& manager) {
  std::vector<unsigned> out;
  for (unsigned i = 0; i < manager.GetCount(); ++i) out.push_back(manager.GetAdapter(i)->GetIndex());
  return out;
}

class ManagerWithFakeTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(hklm_.ok());
    Fake().table = ThreeAdapters();
  }
  // The scratch registry keeps the host's own configuration out of reach.
  ScratchHklm hklm_;
  ScopedIpHelper seam_{ScopedIpHelper::kAll};
  KNetworkAdapterManager manager_;
};

TEST_F(ManagerWithFakeTable, RefreshKeepsTheTableOrderAndSortOrdersByKey) {
  ASSERT_EQ(1, manager_.Refresh());
  ASSERT_EQ(3u, manager_.GetCount());
  EXPECT_EQ((std::vector<unsigned>{7012, 7007, 7009}), Indexes(manager_));
  EXPECT_EQ(nullptr, manager_.GetAdapter(manager_.GetCount()));

  struct Case {
    unsigned key;
    std::vector<unsigned> order;
  };
  const Case cases[] = {
      {kSortByIndex, {7007, 7009, 7012}},
      {kSortByPosition, {7012, 7007, 7009}},
      {kSortByDescription, {7007, 7012, 7009}},  // case-insensitive: Alpha, beta, gamma
      {99, {7012, 7007, 7009}},                  // unknown keys sort by table position
  };
  for (const Case& c : cases) {
    manager_.Sort(c.key);
    EXPECT_EQ(c.order, Indexes(manager_)) << "key " << c.key;
  }
  // Types 6, 6, 71: the two Ethernet adapters, in either order, then wireless.
  manager_.Sort(kSortByType);
  EXPECT_EQ(71u, manager_.GetAdapter(2)->GetType());
}

TEST_F(ManagerWithFakeTable, SortRangeOrdersByPciLocationWithNoneLast) {
  // Adapters of the manager's own kind, sorted directly.
  ASSERT_EQ(1, manager_.Refresh());
  const int locations[] = {-1, 30000, 2500};
  std::vector<KNetworkAdapter*> array;
  for (unsigned i = 0; i < 3; ++i) {
    auto* adapter = static_cast<KNetworkAdapter*>(manager_.GetAdapter(i));
    adapter->SetPciLocation(locations[i]);
    array.push_back(adapter);
  }
  manager_.SortRange(array.data(), 0, 2, kSortByPciLocation);
  EXPECT_EQ(2500, array[0]->GetPciLocation());
  EXPECT_EQ(30000, array[1]->GetPciLocation());
  EXPECT_EQ(-1, array[2]->GetPciLocation());
  manager_.Sort(kSortByPciLocation);
  EXPECT_EQ((std::vector<unsigned>{7009, 7007, 7012}), Indexes(manager_));
}

TEST_F(ManagerWithFakeTable, SortByIndexHandlesManyAndRepeatedKeys) {
  // A larger table in a scrambled order, plus two adapters sharing a type.
  std::vector<FakeAdapter> table;
  const DWORD order[] = {7020, 7003, 7017, 7001, 7011, 7008, 7019, 7002, 7014, 7005};
  for (DWORD index : order) table.push_back(Adapter(index, "x", index % 2 ? 6 : 24, {{"10.0.0.1", "255.0.0.0"}}));
  Fake().table = table;
  ASSERT_EQ(1, manager_.Refresh());
  manager_.Sort(kSortByIndex);
  const std::vector<unsigned> got = Indexes(manager_);
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
  EXPECT_EQ(10u, got.size());
  manager_.Sort(kSortByType);
  for (unsigned i = 1; i < manager_.GetCount(); ++i)
    EXPECT_LE(manager_.GetAdapter(i - 1)->GetType(), manager_.GetAdapter(i)->GetType());
}

TEST_F(ManagerWithFakeTable, AFailedTableLeavesTheListEmpty) {
  ASSERT_EQ(1, manager_.Refresh());
  Fake().failWith = ERROR_NO_DATA;  // the platform has no adapters
  EXPECT_EQ(0, manager_.Refresh());
  EXPECT_EQ(static_cast<unsigned long>(ERROR_NO_DATA), manager_.GetTableError());
  EXPECT_EQ(0u, manager_.GetCount());
  EXPECT_EQ(nullptr, manager_.GetAdapter(0));
  manager_.Sort(kSortByIndex);  // nothing to do
  EXPECT_EQ(0u, manager_.GetCount());
}

TEST_F(ManagerWithFakeTable, ReadsAFewAdaptersInOneCall) {
  Fake().tableCalls = 0;
  ASSERT_EQ(1, manager_.Refresh());
  EXPECT_EQ(3u, manager_.GetCount());
  EXPECT_EQ(1, Fake().tableCalls);
}

// An adapter that appears between the size question and the read costs one
// more round; a table that never stops growing is a failure.
TEST_F(ManagerWithFakeTable, RereadsATableThatGrew) {
  Fake().growCalls = 2;
  ASSERT_EQ(1, manager_.Refresh());
  EXPECT_EQ(3u, manager_.GetCount());
  EXPECT_EQ(0, Fake().growCalls);

  Fake().growCalls = 100;
  Fake().tableCalls = 0;
  EXPECT_EQ(0, manager_.Refresh());
  EXPECT_EQ(0u, manager_.GetCount());
  EXPECT_EQ(KAdapterTable::kMaxCalls, Fake().tableCalls);
}

TEST_F(ManagerWithFakeTable, FindsAdaptersByIndexAddressAndSubnet) {
  ASSERT_EQ(1, manager_.Refresh());
  INetworkAdapter* beta = manager_.FindAdapterByIndex(7012);
  INetworkAdapter* alpha = manager_.FindAdapterByIndex(7007);
  INetworkAdapter* gamma = manager_.FindAdapterByIndex(7009);
  ASSERT_NE(nullptr, beta);
  ASSERT_NE(nullptr, alpha);
  ASSERT_NE(nullptr, gamma);
  EXPECT_EQ(nullptr, manager_.FindAdapterByIndex(1));

  struct Subnet {
    const char* address;
    const char* mask;
    INetworkAdapter* adapter;
    unsigned index;
  };
  const Subnet subnets[] = {
      {"192.168.1.200", nullptr, beta, 0},     // under the adapter's own mask
      {"192.168.1.200", "", beta, 0},          // empty mask: the same
      {"10.200.0.1", nullptr, beta, 1},        // second address
      {"172.16.99.1", nullptr, alpha, 0},
      {"172.17.0.1", nullptr, nullptr, 0},     // outside every subnet
      {"192.168.7.7", "255.255.0.0", nullptr, 0},
      {"172.16.255.255", "255.255.0.0", alpha, 0},
  };
  for (const Subnet& s : subnets) {
    SCOPED_TRACE(std::string(s.address) + " / " + (s.mask ? s.mask : "(null)"));
    unsigned index = 12345;
    EXPECT_EQ(s.adapter, manager_.FindAdapterForAddressEx(s.address, s.mask, &index));
    if (s.adapter) {
      EXPECT_EQ(s.index, index);
    }
    EXPECT_EQ(s.adapter, manager_.FindAdapterForAddress(s.address, s.mask));
  }
  EXPECT_EQ(nullptr, manager_.FindAdapterForAddress(nullptr, nullptr));

  EXPECT_EQ(gamma, manager_.FindAdapterByAddress("192.168.1.77", nullptr));
  EXPECT_EQ(gamma, manager_.FindAdapterByAddress("192.168.1.77", "255.255.255.0"));
  EXPECT_EQ(nullptr, manager_.FindAdapterByAddress("192.168.1.77", "255.255.0.0"));
  EXPECT_EQ(nullptr, manager_.FindAdapterByAddress("192.168.1.78", nullptr));
  EXPECT_EQ(nullptr, manager_.FindAdapterByAddress(nullptr, nullptr));

  EXPECT_STREQ("255.0.0.0", manager_.GetMaskForAddress("10.1.2.3"));
  EXPECT_STREQ("10.255.255.255", manager_.GetBroadcastForAddress("10.1.2.3"));
  EXPECT_STREQ("172.16.255.255", manager_.GetBroadcastForAddress("172.16.4.5"));
  EXPECT_EQ(nullptr, manager_.GetMaskForAddress("10.1.2.4"));
  EXPECT_EQ(nullptr, manager_.GetBroadcastForAddress(nullptr));
  EXPECT_EQ(nullptr, manager_.GetMaskForAddress(nullptr));
}

TEST(KNetworkAdapterManager, GivesTheClassfulMask) {
  KNetworkAdapterManager manager;
  const std::pair<const char*, const char*> cases[] = {
      {"10.1.2.3", "255.0.0.0"},        {"127.0.0.1", "255.0.0.0"},
      {"128.0.0.1", "255.255.0.0"},     {"172.16.0.1", "255.255.0.0"},
      {"191.255.0.1", "255.255.0.0"},   {"192.168.0.1", "255.255.255.0"},
      {"224.0.0.1", "255.255.255.0"},   {"not an address", "255.255.255.0"},
  };
  for (const auto& c : cases) EXPECT_STREQ(c.second, manager.GetClassfulMask(c.first)) << c.first;
  EXPECT_EQ(nullptr, manager.GetClassfulMask("0.0.0.0"));
  EXPECT_EQ(nullptr, manager.GetClassfulMask(nullptr));
}

TEST_F(ManagerWithFakeTable, AddsAnAddressInTheSubnet) {
  ASSERT_EQ(1, manager_.Refresh());
  INetworkAdapter* beta = manager_.FindAdapterByIndex(7012);
  char* out = reinterpret_cast<char*>(1);
  ASSERT_EQ(1, manager_.AddAlternateAddressInSubnet(beta, "192.168.1.10", "255.255.255.0", 20, &out));
  ASSERT_NE(nullptr, out);
  EXPECT_STREQ("192.168.1.20", out);
  delete[] out;
  ASSERT_EQ(1u, Fake().added.size());
  EXPECT_EQ("192.168.1.20", Fake().added[0].address);
  EXPECT_EQ(7012u, Fake().added[0].index);
  EXPECT_EQ(1, manager_.AddAlternateAddressInSubnet(beta, "192.168.1.10", "255.255.255.0", 255, nullptr));
  EXPECT_EQ("192.168.1.255", Fake().added[1].address);
}

// A 256-byte buffer held the address text: longer texts are refused before
// anything is copied or added.
TEST_F(ManagerWithFakeTable, RefusesAddressTextsItCannotUse) {
  ASSERT_EQ(1, manager_.Refresh());
  INetworkAdapter* beta = manager_.FindAdapterByIndex(7012);
  struct Case {
    const char* why;
    std::string address;
    const char* mask;
  };
  const Case cases[] = {
      {"no '.'", "19216811", "255.255.255.0"},
      {"null address", "", nullptr},
      {"300 characters", "192.168.1." + Repeat('1', 290), "255.255.255.0"},
      {"255 characters, 257 once the host is appended", Repeat('1', 253) + ".1", "255.255.255.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    char* out = reinterpret_cast<char*>(1);
    const char* address = c.mask ? c.address.c_str() : nullptr;
    EXPECT_EQ(0, manager_.AddAlternateAddressInSubnet(beta, address, c.mask ? c.mask : "255.0.0.0", 20, &out));
    EXPECT_EQ(nullptr, out);
  }
  EXPECT_EQ(0, manager_.AddAlternateAddressInSubnet(beta, "192.168.1.10", nullptr, 20, nullptr));
  EXPECT_TRUE(Fake().added.empty());
  // The longest text that fits is used.
  const std::string longest = Repeat('1', 251) + ".1";
  EXPECT_EQ(1, manager_.AddAlternateAddressInSubnet(beta, longest.c_str(), "255.0.0.0", 200, nullptr));
}

TEST_F(ManagerWithFakeTable, WithoutAnAdapterAddsToTheFirstConnectedOne) {
  ASSERT_EQ(1, manager_.Refresh());
  // No adapter connected: nothing added.
  EXPECT_EQ(0, manager_.AddAlternateAddress(nullptr, "10.9.9.9", "255.0.0.0"));
  EXPECT_TRUE(Fake().added.empty());

  Fake().ifStatus[7007] = {1, 5};
  Fake().ifStatus[7009] = {1, 5};
  char* out = nullptr;
  ASSERT_EQ(1, manager_.AddAlternateAddressInSubnet(nullptr, "172.16.4.5", "255.255.0.0", 9, &out));
  EXPECT_STREQ("172.16.4.9", out);
  delete[] out;
  ASSERT_EQ(1u, Fake().added.size());
  EXPECT_EQ(7007u, Fake().added[0].index);  // first in list order

  Fake().addResult = ERROR_NOT_SUPPORTED;
  out = reinterpret_cast<char*>(1);
  EXPECT_EQ(0, manager_.AddAlternateAddressInSubnet(nullptr, "172.16.4.5", "255.255.0.0", 10, &out));
  EXPECT_EQ(nullptr, out);
}

TEST_F(ManagerWithFakeTable, RemovesAlternateAddressesOfOneOrAllAdapters) {
  ASSERT_EQ(1, manager_.Refresh());
  INetworkAdapter* beta = manager_.FindAdapterByIndex(7012);
  INetworkAdapter* alpha = manager_.FindAdapterByIndex(7007);
  ASSERT_EQ(1, manager_.AddAlternateAddress(beta, "192.168.1.21", "255.255.255.0"));   // 500
  ASSERT_EQ(1, manager_.AddAlternateAddress(alpha, "172.16.4.21", "255.255.0.0"));     // 501
  ASSERT_EQ(1, manager_.AddAlternateAddress(alpha, "172.16.4.22", "255.255.0.0"));     // 502
  EXPECT_EQ(1, manager_.RemoveAlternateAddresses(alpha));
  EXPECT_EQ((std::vector<ULONG>{501, 502}), Fake().deleted);
  EXPECT_EQ(1, manager_.RemoveAlternateAddresses(nullptr));
  EXPECT_EQ((std::vector<ULONG>{501, 502, 500}), Fake().deleted);
}

TEST_F(ManagerWithFakeTable, RefreshAndDestructionDeleteTheAddedAddresses) {
  ASSERT_EQ(1, manager_.Refresh());
  ASSERT_EQ(1, manager_.AddAlternateAddress(manager_.FindAdapterByIndex(7012), "192.168.1.21", "255.255.255.0"));
  ASSERT_EQ(1, manager_.Refresh());
  EXPECT_EQ(std::vector<ULONG>{500}, Fake().deleted);
  auto* other = new KNetworkAdapterManager;
  ASSERT_EQ(1, other->Refresh());
  ASSERT_EQ(1, other->AddAlternateAddress(other->FindAdapterByIndex(7009), "192.168.1.22", "255.255.255.0"));
  // Released through one of its interfaces.
  static_cast<IAlternateIPAddress*>(other)->FindAdapterForAddress("192.168.1.22", nullptr);
  static_cast<INetworkAdapterManager2*>(other)->Release();
  EXPECT_EQ((std::vector<ULONG>{500, 501}), Fake().deleted);
}

// The hardware-address override lives in the adapter's network class key.
TEST_F(ManagerWithFakeTable, ReadsTheConfiguredNetworkAddress) {
  ASSERT_EQ(1, manager_.Refresh());
  INetworkAdapter* beta = manager_.FindAdapterByIndex(7012);
  const std::string classKey = NetworkClassKey();
  ASSERT_TRUE(hklm_.SetString(classKey + "\\0000", "NetCfgInstanceId", "{5E1F0000-0000-4000-8000-000000007007}"));
  ASSERT_TRUE(hklm_.CreateKey(classKey + "\\Properties"));
  ASSERT_TRUE(hklm_.SetString(classKey + "\\0001", "NetCfgInstanceId", beta->GetName()));
  ASSERT_TRUE(hklm_.SetString(classKey + "\\0001", "NetworkAddress", "02AABBCCDDEE"));

  struct Case {
    const char* what;
    std::string value;   // stored as REG_BINARY without a terminator; "-" for none
    std::string expected;
  };
  const Case cases[] = {
      {"a set override", "02AABBCCDDEE", "02AABBCCDDEE"},
      {"no override", "-", ""},
      {"longer than the buffer", Repeat('A', 600), ""},
      {"fills the buffer, no terminator", Repeat('B', 512), Repeat('B', 511)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.value == "-") {
      hklm_.DeleteValue(classKey + "\\0001", "NetworkAddress");
    } else {
      ASSERT_TRUE(hklm_.SetBinary(classKey + "\\0001", "NetworkAddress", c.value.data(),
                                  static_cast<DWORD>(c.value.size())));
    }
    char out[KNetworkAdapterManager::kNetworkAddressSize + 16];
    std::memset(out, 'J', sizeof out);
    ASSERT_EQ(1, manager_.GetNetworkAddress(beta, out));
    EXPECT_EQ(c.expected, out);
    EXPECT_EQ('J', out[KNetworkAdapterManager::kNetworkAddressSize]);
  }

  // Read access is enough.
  ASSERT_TRUE(hklm_.SetString(classKey + "\\0001", "NetworkAddress", "02AABBCCDDEE"));
  ASSERT_TRUE(MakeReadOnly(hklm_, classKey + "\\0001"));
  char out[KNetworkAdapterManager::kNetworkAddressSize];
  std::memset(out, 'J', sizeof out);
  ASSERT_EQ(1, manager_.GetNetworkAddress(beta, out));
  EXPECT_STREQ("02AABBCCDDEE", out);
  EXPECT_EQ(1, manager_.GetNetworkAddress(beta, nullptr));

  // An adapter without a class key, and none at all.
  EXPECT_EQ(0, manager_.GetNetworkAddress(manager_.FindAdapterByIndex(7009), out));
  EXPECT_EQ(0, manager_.GetNetworkAddress(nullptr, out));
  ASSERT_TRUE(DeleteTree(classKey));
  EXPECT_EQ(0, manager_.GetNetworkAddress(beta, out));
}

// The PCI locations come from the process-wide resolver, scanned once, when
// first asked for.
TEST(KNetworkAdapterManagerPci, StampsLocationsFromTheFirstScanOnly) {
  // The management service ties a device path to interface indexes; the
  // last record with a path is the one its location keeps.
  KWMINetworkAdapter query;
  query.InitializeCom();
  ASSERT_TRUE(query.Connect());
  std::string devicePath;
  unsigned long interfaceIndex = 0;
  for (unsigned i = 0; i < query.GetRecordCount(); ++i) {
    KWMIAdapterRecord record;
    ASSERT_TRUE(query.GetRecord(i, &record));
    if (devicePath.empty() && std::strncmp(record.pnpDeviceId, "PCI\\", 4) == 0) devicePath = record.pnpDeviceId;
    if (!devicePath.empty() && devicePath == record.pnpDeviceId) interfaceIndex = record.interfaceIndex;
  }
  query.Disconnect();
  query.UninitializeCom();
  ASSERT_FALSE(devicePath.empty()) << "the management service lists no PCI adapter";
  const std::string deviceKey = "SYSTEM\\CurrentControlSet\\Enum\\" + devicePath;

  KNetworkAdapterPCILocation& resolver = KNetworkAdapterPCILocation::Instance();
  {
    ScratchHklm hklm;
    ASSERT_TRUE(hklm.ok());
    ASSERT_TRUE(hklm.SetString(deviceKey, "Class", "Net"));
    ASSERT_TRUE(hklm.SetString(deviceKey, "LocationInformation", "PCI bus 3, device 0, function 0;(3,0,0)"));

    ScopedIpHelper seam(ScopedIpHelper::kTable);
    Fake().table = {Adapter(7001, "no device", 6, {{"10.0.0.1", "255.0.0.0"}}),
                    Adapter(static_cast<DWORD>(interfaceIndex), "on the bus", 6, {{"10.0.0.2", "255.0.0.0"}})};
    KNetworkAdapterManager manager;

    // Refresh leaves an empty resolver empty; the first adapter asked for
    // its location fills it, for every adapter of the list.
    resolver.Clear();
    ASSERT_EQ(1, manager.Refresh());
    EXPECT_EQ(0u, resolver.GetCount());
    EXPECT_EQ(-1, static_cast<KNetworkAdapter*>(manager.GetAdapter(0))->GetPciLocation());
    EXPECT_EQ(1u, resolver.GetCount());
    EXPECT_EQ(30000, static_cast<KNetworkAdapter*>(manager.GetAdapter(1))->GetPciLocation());

    // A sort by PCI location fills it as well.
    resolver.Clear();
    ASSERT_EQ(1, manager.Refresh());
    EXPECT_EQ(0u, resolver.GetCount());
    manager.Sort(kSortByPciLocation);
    EXPECT_EQ(1u, resolver.GetCount());
    EXPECT_EQ(interfaceIndex, manager.GetAdapter(0)->GetIndex());
    EXPECT_EQ(30000, static_cast<KNetworkAdapter*>(manager.GetAdapter(0))->GetPciLocation());

    // A location stored by hand stands; the others still come from the resolver.
    ASSERT_EQ(1, manager.Refresh());
    static_cast<KNetworkAdapter*>(manager.FindAdapterByIndex(interfaceIndex))->SetPciLocation(2500);
    manager.Sort(kSortByPciLocation);
    EXPECT_EQ(2500, static_cast<KNetworkAdapter*>(manager.GetAdapter(0))->GetPciLocation());
    EXPECT_EQ(-1, static_cast<KNetworkAdapter*>(manager.GetAdapter(1))->GetPciLocation());

    // The device moved, but a refresh does not rescan.
    ASSERT_TRUE(hklm.SetString(deviceKey, "LocationInformation", "(5,0,0)"));
    ASSERT_EQ(1, manager.Refresh());
    EXPECT_EQ(30000, static_cast<KNetworkAdapter*>(manager.FindAdapterByIndex(interfaceIndex))->GetPciLocation());

    // No location at all: Refresh still succeeds, every adapter keeps -1.
    ASSERT_TRUE(DeleteTree("SYSTEM\\CurrentControlSet\\Enum\\PCI"));
    EXPECT_EQ(0, resolver.Scan(true));
    ASSERT_EQ(1, manager.Refresh());
    for (unsigned i = 0; i < manager.GetCount(); ++i)
      EXPECT_EQ(-1, static_cast<KNetworkAdapter*>(manager.GetAdapter(i))->GetPciLocation());
  }
  resolver.Scan(true);  // back to the host's own devices for later tests
}

// A Linux interface as the test platform maps it: index = ifindex.
struct HostInterface {
  std::string name;
  unsigned index;
  std::string mac;  // "9e:8f:5a:e9:22:60"
  unsigned type;    // ARPHRD_*: 1 Ethernet, 772 loopback
};

std::string ReadLine(const std::string& path) {
  std::string line;
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    char buffer[256] = {};
    if (std::fgets(buffer, sizeof buffer, f)) line = buffer;
    std::fclose(f);
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

std::vector<HostInterface> HostInterfaces() {
  std::vector<HostInterface> out;
  WIN32_FIND_DATAA found;
  const FindHandle find(FindFirstFileA("Z:\\sys\\class\\net\\*", &found));
  if (!find) return out;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    const std::string dir = "Z:\\sys\\class\\net\\" + name + "\\";
    out.push_back({name, static_cast<unsigned>(std::stoul(ReadLine(dir + "ifindex"))), ReadLine(dir + "address"),
                   static_cast<unsigned>(std::stoul(ReadLine(dir + "type")))});
  } while (FindNextFileA(find.Get(), &found));
  return out;
}

// "9E 8F 5A E9 22 60" from "9e:8f:5a:e9:22:60".
std::string AsHardwareText(std::string mac) {
  for (char& c : mac) c = c == ':' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return mac;
}

TEST(KNetworkAdapterManagerHost, ListsWhatTheHostReports) {
  KNetworkAdapterManager manager;
  ASSERT_EQ(1, manager.Refresh());

  // The platform's own table, read directly, in the same order.
  HostAdapterTable table;
  ASSERT_EQ(static_cast<DWORD>(NO_ERROR), table.status());
  unsigned i = 0;
  for (const IP_ADAPTER_INFO* r : table.records()) {
    INetworkAdapter* adapter = manager.GetAdapter(i);
    ASSERT_NE(nullptr, adapter) << "position " << i;
    EXPECT_STREQ(r->AdapterName, adapter->GetName());
    EXPECT_STREQ(r->Description, adapter->GetDescription());
    EXPECT_EQ(r->Index, adapter->GetIndex());
    EXPECT_EQ(r->Type, adapter->GetType());
    EXPECT_EQ(0, std::memcmp(r->Address, adapter->GetHardwareAddress(), r->AddressLength));
    if (std::strcmp(r->IpAddressList.IpAddress.String, "0.0.0.0") != 0) {
      EXPECT_STREQ(r->IpAddressList.IpAddress.String, adapter->GetIPAddressText(0));
    }
    ++i;
  }
  EXPECT_EQ(i, manager.GetCount());

  // And the host's interfaces behind it: every one but loopback, with the
  // same index and hardware address.
  std::set<unsigned> expected;
  for (const HostInterface& host : HostInterfaces()) {
    if (host.type == 772) continue;
    SCOPED_TRACE(host.name);
    expected.insert(host.index);
    INetworkAdapter* adapter = manager.FindAdapterByIndex(host.index);
    ASSERT_NE(nullptr, adapter);
    EXPECT_EQ(AsHardwareText(host.mac), adapter->GetHardwareAddressText());
  }
  ASSERT_FALSE(expected.empty()) << "no host interfaces found under Z:\\sys\\class\\net";
  manager.Sort(kSortByIndex);
  EXPECT_EQ(std::vector<unsigned>(expected.begin(), expected.end()), Indexes(manager));
}

}  // namespace
