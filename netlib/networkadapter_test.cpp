#include "netlib/networkadapter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "netlib/testing/netlib_test_support.h"
#include "win32/testing/scratch_registry.h"

namespace {

const char kName[] = "{0B5D7C11-2222-4333-8444-555566667777}";
// Far above any interface index of the test host, so the real per-adapter
// query finds nothing for it.
const DWORD kIndex = 7001;

FakeAdapter Ethernet() {
  FakeAdapter a;
  a.name = kName;
  a.description = "Test Ethernet Adapter";
  a.index = kIndex;
  a.type = 6;
  a.mac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  a.addresses = {{"192.168.1.10", "255.255.255.0"}, {"10.1.2.3", "255.0.0.0"}};
  a.gateways = {"192.168.1.1", ""};
  a.dhcp = true;
  a.dhcpServer = "192.168.1.2";
  return a;
}

// An adapter built from one fake record, after `tweak` edited the record.
std::unique_ptr<KNetworkAdapter> Build(const FakeAdapter& fake, int position = 0,
                                       const std::function<void(IP_ADAPTER_INFO*)>& tweak = nullptr) {
  std::vector<FakeAdapter> table{fake};
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[FakeTableSize(table)]);
  IP_ADAPTER_INFO* record = LayOutFakeTable(table, buffer.get());
  if (tweak) tweak(record);
  return std::make_unique<KNetworkAdapter>(record, position);
}

TEST(KNetworkAdapter, TakesEverythingFromItsRecord) {
  auto adapter = Build(Ethernet(), 3, [](IP_ADAPTER_INFO* r) {
    r->LeaseObtained = 1700000000;
    r->LeaseExpires = 1700086400;
    r->HaveWins = TRUE;
    std::strcpy(r->PrimaryWinsServer.IpAddress.String, "192.168.1.3");
    std::strcpy(r->SecondaryWinsServer.IpAddress.String, "192.168.1.4");
  });
  EXPECT_STREQ(kName, adapter->GetName());
  EXPECT_STREQ("Test Ethernet Adapter", adapter->GetDescription());
  EXPECT_EQ(kIndex, adapter->GetIndex());
  EXPECT_EQ(6u, adapter->GetType());
  EXPECT_EQ(6u, adapter->GetAddressLength());
  const unsigned char expected[8] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0, 0};
  EXPECT_EQ(0, std::memcmp(expected, adapter->GetHardwareAddress(), 8));
  EXPECT_STREQ("00 1A 2B 3C 4D 5E", adapter->GetHardwareAddressText());
  EXPECT_EQ(1700000000u, adapter->GetLeaseObtained());
  EXPECT_EQ(1700086400u, adapter->GetLeaseExpires());

  ASSERT_EQ(2u, adapter->GetIPAddressCount());
  EXPECT_STREQ("192.168.1.10", adapter->GetIPAddressText(0));
  EXPECT_STREQ("255.255.255.0", adapter->GetIPMaskText(0));
  EXPECT_STREQ("192.168.1.255", adapter->GetIPBroadcastText(0));
  EXPECT_STREQ("10.1.2.3", adapter->GetIPAddressText(1));
  EXPECT_STREQ("10.255.255.255", adapter->GetIPBroadcastText(1));
  EXPECT_EQ(1, adapter->FindIPAddress("10.1.2.3"));
  EXPECT_EQ(-1, adapter->FindIPAddress("10.1.2.4"));

  // Empty gateway entries stay in the list.
  ASSERT_EQ(2u, adapter->GetGatewayCount());
  EXPECT_STREQ("192.168.1.1", adapter->GetGateway(0));
  EXPECT_STREQ("", adapter->GetGateway(1));
  EXPECT_EQ(1, adapter->IsDHCPEnabled());
  EXPECT_STREQ("192.168.1.2", adapter->GetDHCPServer());
  EXPECT_EQ(1, adapter->HasWINS());
  EXPECT_STREQ("192.168.1.3", adapter->GetPrimaryWINSServer());
  EXPECT_STREQ("192.168.1.4", adapter->GetSecondaryWINSServer());
  EXPECT_EQ(-1, adapter->GetPciLocation());
  EXPECT_EQ(3, adapter->GetPosition());
  adapter->SetPciLocation(30000);
  EXPECT_EQ(30000, adapter->GetPciLocation());
}

TEST(KNetworkAdapter, OutOfRangeIndexesGiveNullOrZero) {
  auto adapter = Build(Ethernet());
  const unsigned n = adapter->GetIPAddressCount();
  EXPECT_EQ(nullptr, adapter->GetIPAddressText(n));
  EXPECT_EQ(nullptr, adapter->GetIPMaskText(n));
  EXPECT_EQ(nullptr, adapter->GetIPBroadcastText(n));
  EXPECT_EQ(0, adapter->GetIPRegistryPosition(n));
  EXPECT_EQ(nullptr, adapter->GetGateway(adapter->GetGatewayCount()));
  EXPECT_EQ(nullptr, adapter->GetDNSServer(adapter->GetDNSServerCount()));
  EXPECT_EQ(-1, adapter->FindIPAddress(nullptr));
}

// The platform terminates its text fields and keeps the address length to
// 8; a record that does not must not make the adapter read past them.
TEST(KNetworkAdapter, StaysInsideTheRecordsFields) {
  auto adapter = Build(Ethernet(), 0, [](IP_ADAPTER_INFO* r) {
    std::memset(r->AdapterName, 'N', sizeof r->AdapterName);
    std::memset(r->Description, 'D', sizeof r->Description);
    std::memset(r->IpAddressList.IpMask.String, '7', sizeof r->IpAddressList.IpMask.String);
    std::memset(r->Address, 0xAB, sizeof r->Address);
    r->AddressLength = 20;
  });
  EXPECT_EQ(std::string(sizeof(IP_ADAPTER_INFO::AdapterName), 'N'), adapter->GetName());
  EXPECT_EQ(std::string(sizeof(IP_ADAPTER_INFO::Description), 'D'), adapter->GetDescription());
  EXPECT_EQ(std::string(16, '7'), adapter->GetIPMaskText(0));
  EXPECT_EQ(8u, adapter->GetAddressLength());
  EXPECT_STREQ("AB AB AB AB AB AB AB AB", adapter->GetHardwareAddressText());
}

TEST(KNetworkAdapter, FormatsTheHardwareAddress) {
  struct Case {
    std::vector<unsigned char> mac;
    const char* text;
  };
  const Case cases[] = {
      {{}, ""},
      {{0x0F}, "0F"},
      {{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, "00 1A 2B 3C 4D 5E"},
      {{1, 2, 3, 4, 5, 6, 0xFE, 0xFF}, "01 02 03 04 05 06 FE FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FakeAdapter fake = Ethernet();
    fake.mac = c.mac;
    auto adapter = Build(fake);
    const char* text = adapter->GetHardwareAddressText();
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ(c.text, text);
  }
}

TEST(KNetworkAdapter, NamesTypeCodesNotItsOwnType) {
  FakeAdapter fake = Ethernet();
  fake.type = 24;
  auto adapter = Build(fake);
  const std::pair<unsigned, const char*> names[] = {
      {1, "Other"}, {2, "Unknown"}, {6, "Ethernet"}, {9, "Token Ring"}, {15, "FDDI"}, {23, "PPP"},
      {24, "Loopback"}, {28, "SLIP"}, {71, "Wifi"}, {72, "Unknown"}, {0xFFFFFFFFu, "Unknown"},
  };
  for (const auto& n : names) EXPECT_STREQ(n.second, adapter->GetTypeName(n.first)) << "code " << n.first;
}

TEST(KNetworkAdapter, ParsesContextTexts) {
  auto adapter = Build(Ethernet());
  const std::pair<const char*, uint32_t> cases[] = {
      {"0x0000000A", 10},
      {"0x0000000a", 10},
      {"0x12345678", 0x12345678},
      {"0XFFFFFFFF", 0xFFFFFFFF},
      // A pair that is not two hex digits counts 0, the others still count.
      {"0xZZ00000A", 10},
      {"0x1G00000A", 10},
      {"0x000000A", 0},    // nine characters
      {"0x0000000AB", 0},  // eleven
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.second, adapter->ParseContext(c.first)) << '"' << c.first << '"';
  EXPECT_EQ(0u, adapter->ParseContext(nullptr));
}

TEST(KNetworkAdapter, ListHasAddressSkipsZeroAndEmptyEntries) {
  auto adapter = Build(Ethernet());
  const std::pair<const char*, int> cases[] = {
      {"", 0}, {"0.0.0.0", 0}, {"0.0.0.0,", 0}, {",0.0.0.0,,", 0},
      {"0.0.0.0,10.0.0.1", 1}, {"10.0.0.1", 1},
  };
  for (const auto& c : cases) {
    KString list(c.first);
    EXPECT_EQ(c.second, adapter->ListHasAddress(&list)) << '"' << c.first << '"';
  }
  EXPECT_EQ(0, adapter->ListHasAddress(nullptr));
}

TEST(KNetworkAdapter, ApplyConfigurationWalksTheListsInStep) {
  auto adapter = Build(Ethernet());
  ASSERT_EQ(1, adapter->ApplyConfiguration("10.0.0.1,10.0.0.2,10.0.0.3", "255.0.0.0,255.255.0.0", "10.0.0.53",
                                           ",10.0.0.254,", "0x00000001"));
  ASSERT_EQ(3u, adapter->GetIPAddressCount());
  EXPECT_STREQ("255.255.0.0", adapter->GetIPMaskText(1));
  // The masks ran out.
  EXPECT_STREQ("10.0.0.3", adapter->GetIPAddressText(2));
  EXPECT_STREQ("", adapter->GetIPMaskText(2));
  ASSERT_EQ(1u, adapter->GetDNSServerCount());
  EXPECT_STREQ("10.0.0.53", adapter->GetDNSServer(0));
  ASSERT_EQ(1u, adapter->GetGatewayCount());
  EXPECT_STREQ("10.0.0.254", adapter->GetGateway(0));

  // Without addresses or masks everything is emptied.
  EXPECT_EQ(0, adapter->ApplyConfiguration("10.0.0.1", "", "10.0.0.53", "10.0.0.254", ""));
  EXPECT_EQ(0u, adapter->GetIPAddressCount());
  EXPECT_EQ(0u, adapter->GetDNSServerCount());
  EXPECT_EQ(0u, adapter->GetGatewayCount());
}

// Registry positions come from the interface key's address list.
class AdapterRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(hklm_.ok());
    ASSERT_TRUE(AddTcpipAdapter(hklm_, kName, 0));
  }
  std::string Interface() const { return InterfaceKey(kName); }
  ScratchHklm hklm_;
};

TEST_F(AdapterRegistry, FindsEachAddressesRegistryPosition) {
  ASSERT_TRUE(hklm_.SetMultiString(Interface(), "IPAddress", {"10.1.2.3", "192.168.1.10"}));
  // A lease value may be a plain string: one entry.
  ASSERT_TRUE(hklm_.SetString(Interface(), "DhcpIPAddress", "192.168.1.10"));
  struct Case {
    DWORD enableDhcp;
    int first;   // 192.168.1.10
    int second;  // 10.1.2.3
  };
  for (const Case& c : {Case{0, 2, 1}, Case{1, 1, 0}}) {
    SCOPED_TRACE(testing::Message() << "EnableDHCP " << c.enableDhcp);
    ASSERT_TRUE(hklm_.SetDword(Interface(), "EnableDHCP", c.enableDhcp));
    auto adapter = Build(Ethernet());
    EXPECT_EQ(c.first, adapter->GetIPRegistryPosition(0));
    EXPECT_EQ(c.second, adapter->GetIPRegistryPosition(1));
    EXPECT_EQ(0, adapter->FindRegistryPosition("10.9.9.9"));
    EXPECT_EQ(0, adapter->FindRegistryPosition(nullptr));
  }
  // Read access is enough.
  ASSERT_TRUE(MakeReadOnly(hklm_, Interface()));
  EXPECT_EQ(1, Build(Ethernet())->GetIPRegistryPosition(0));
}

TEST_F(AdapterRegistry, HasNoRegistryPositionWithoutItsKeyOrValues) {
  ASSERT_TRUE(hklm_.SetMultiString(Interface(), "IPAddress", {"192.168.1.10"}));
  EXPECT_EQ(1, Build(Ethernet())->GetIPRegistryPosition(0));
  FakeAdapter otherCase = Ethernet();
  otherCase.name = "{0b5d7c11-2222-4333-8444-555566667777}";
  EXPECT_EQ(0, Build(otherCase)->GetIPRegistryPosition(0));
  ASSERT_TRUE(hklm_.DeleteValue(Interface(), "EnableDHCP"));
  EXPECT_EQ(0, Build(Ethernet())->GetIPRegistryPosition(0));
  FakeAdapter nameless = Ethernet();
  nameless.name = "";
  EXPECT_EQ(0, Build(nameless)->FindRegistryPosition("192.168.1.10"));
}

TEST_F(AdapterRegistry, AnUnaddressedAdapterTakesTheRegistrysConfiguration) {
  ASSERT_TRUE(hklm_.SetMultiString(Interface(), "IPAddress", {"192.168.5.5", "192.168.6.6"}));
  ASSERT_TRUE(hklm_.SetMultiString(Interface(), "SubnetMask", {"255.255.255.0", "255.255.0.0"}));
  ASSERT_TRUE(hklm_.SetString(Interface(), "NameServer", "192.168.5.53,192.168.5.54"));
  ASSERT_TRUE(hklm_.SetMultiString(Interface(), "DefaultGateway", {"192.168.5.1"}));
  ASSERT_TRUE(hklm_.SetMultiString(Interface(), "NTEContextList", {"0x0000000A"}));
  FakeAdapter fake = Ethernet();
  fake.addresses = {{"0.0.0.0", "0.0.0.0"}};
  fake.gateways = {"0.0.0.0"};

  auto adapter = Build(fake);
  ASSERT_EQ(2u, adapter->GetIPAddressCount());
  EXPECT_STREQ("192.168.5.5", adapter->GetIPAddressText(0));
  EXPECT_STREQ("255.255.255.0", adapter->GetIPMaskText(0));
  EXPECT_STREQ("192.168.6.6", adapter->GetIPAddressText(1));
  EXPECT_STREQ("192.168.255.255", adapter->GetIPBroadcastText(1));
  EXPECT_EQ(1, adapter->GetIPRegistryPosition(0));
  EXPECT_EQ(2, adapter->GetIPRegistryPosition(1));
  ASSERT_EQ(2u, adapter->GetDNSServerCount());
  EXPECT_STREQ("192.168.5.54", adapter->GetDNSServer(1));
  ASSERT_EQ(1u, adapter->GetGatewayCount());
  EXPECT_STREQ("192.168.5.1", adapter->GetGateway(0));

  // When the registry cannot be read, the platform's 0.0.0.0 is dropped too.
  ASSERT_TRUE(DeleteTree(AdapterKey(kName)));
  auto unread = Build(fake);
  EXPECT_EQ(0u, unread->GetIPAddressCount());
  EXPECT_EQ(0u, unread->GetDNSServerCount());
  EXPECT_EQ(0u, unread->GetGatewayCount());
  EXPECT_EQ(0, unread->LoadFromRegistry());
}

TEST(KNetworkAdapterStatus, IsConnectedOnlyWhenUpAndConnected) {
  ScopedIpHelper seam(ScopedIpHelper::kIfEntry);
  struct Case {
    bool answers;
    DWORD admin;
    DWORD oper;
    int connected;
  };
  const Case cases[] = {
      {false, 1, 5, 0},  // the call fails
      {true, 1, 5, 1},   // operational
      {true, 1, 4, 1},   // connected
      {true, 1, 3, 0},   // connecting
      {true, 2, 5, 0},   // administratively down
      {true, 0, 0, 0},   // what the test platform reports
  };
  auto adapter = Build(Ethernet());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "answers " << c.answers << ", admin " << c.admin << ", oper " << c.oper);
    Fake().ifStatus.clear();
    if (c.answers) Fake().ifStatus[kIndex] = {c.admin, c.oper};
    EXPECT_EQ(c.connected, adapter->IsConnected());
  }
  EXPECT_EQ(std::vector<DWORD>(std::size(cases), kIndex), Fake().ifEntryIndexes);
}

// The alternate addresses go through the seam: the test platform cannot add
// or delete addresses.
class AlternateAddresses : public ::testing::Test {
 protected:
  void SetUp() override { Fake().table = {Ethernet()}; }
  ScopedIpHelper seam_{ScopedIpHelper::kAll};
};

TEST_F(AlternateAddresses, AddingRefreshesTheAddresses) {
  auto adapter = Build(Ethernet());
  // The platform lists the new address once it is added.
  Fake().table[0].addresses.push_back({"192.168.1.20", "255.255.255.0"});
  ASSERT_EQ(1, adapter->AddAlternateAddress("192.168.1.20", "255.255.255.0"));
  ASSERT_EQ(1u, Fake().added.size());
  EXPECT_EQ("192.168.1.20", Fake().added[0].address);
  EXPECT_EQ("255.255.255.0", Fake().added[0].mask);
  EXPECT_EQ(kIndex, Fake().added[0].index);
  EXPECT_GT(Fake().tableCalls, 0);
  ASSERT_EQ(3u, adapter->GetIPAddressCount());
  EXPECT_EQ(2, adapter->FindIPAddress("192.168.1.20"));
}

TEST_F(AlternateAddresses, AFailedAddIsNotRemembered) {
  auto adapter = Build(Ethernet());
  Fake().addResult = ERROR_NOT_SUPPORTED;
  EXPECT_EQ(0, adapter->AddAlternateAddress("192.168.1.20", "255.255.255.0"));
  EXPECT_EQ(0, adapter->AddAlternateAddress(nullptr, "255.255.255.0"));
  EXPECT_EQ(0, Fake().tableCalls);
  EXPECT_FALSE(adapter->RemoveAlternateAddress("192.168.1.20", "255.255.255.0"));
  EXPECT_TRUE(Fake().deleted.empty());
}

TEST_F(AlternateAddresses, RemovesOnlyWhatItAddedAndTheSystemDeleted) {
  auto adapter = Build(Ethernet());
  ASSERT_EQ(1, adapter->AddAlternateAddress("192.168.1.20", "255.255.255.0"));  // context 500
  ASSERT_EQ(1, adapter->AddAlternateAddress("192.168.1.20", "255.255.255.0"));  // context 501
  const int callsBefore = Fake().tableCalls;

  // Not added by this object (the mask differs): nothing asked, no refresh.
  EXPECT_FALSE(adapter->RemoveAlternateAddress("192.168.1.20", "255.255.0.0"));
  EXPECT_FALSE(adapter->RemoveAlternateAddress("192.168.1.10", "255.255.255.0"));
  EXPECT_TRUE(Fake().deleted.empty());
  EXPECT_EQ(callsBefore, Fake().tableCalls);

  // The first record's deletion fails: it is passed over for the second.
  Fake().deleteFails = {500};
  EXPECT_TRUE(adapter->RemoveAlternateAddress("192.168.1.20", "255.255.255.0"));
  EXPECT_EQ((std::vector<ULONG>{500, 501}), Fake().deleted);
  EXPECT_GT(Fake().tableCalls, callsBefore);

  // Removing all forgets the record even though its deletion fails again.
  EXPECT_FALSE(adapter->RemoveAllAlternateAddresses());
  EXPECT_EQ((std::vector<ULONG>{500, 501, 500}), Fake().deleted);
  EXPECT_FALSE(adapter->RemoveAllAlternateAddresses());
  EXPECT_EQ(3u, Fake().deleted.size());
}

TEST_F(AlternateAddresses, DestructionDeletesTheAddedAddressesWithoutRefreshing) {
  auto adapter = Build(Ethernet());
  ASSERT_EQ(1, adapter->AddAlternateAddress("192.168.1.20", "255.255.255.0"));
  ASSERT_EQ(1, adapter->AddAlternateAddress("192.168.1.21", "255.255.255.0"));
  const int callsBefore = Fake().tableCalls;
  adapter.reset();
  EXPECT_EQ((std::vector<ULONG>{500, 501}), Fake().deleted);
  EXPECT_EQ(callsBefore, Fake().tableCalls);
}

TEST_F(AlternateAddresses, RefreshAddressesKeepsTheListWhenTheTableFails) {
  auto adapter = Build(Ethernet());
  Fake().table[0].addresses = {{"172.16.0.9", "255.255.0.0"}};

  Fake().failWith = ERROR_NOT_SUPPORTED;
  EXPECT_FALSE(adapter->RefreshAddresses());
  EXPECT_STREQ("192.168.1.10", adapter->GetIPAddressText(0));

  Fake().failWith = 0;
  Fake().table[0].index = kIndex + 1;  // this interface is gone
  EXPECT_FALSE(adapter->RefreshAddresses());
  EXPECT_EQ(2u, adapter->GetIPAddressCount());

  Fake().table[0].index = kIndex;
  EXPECT_TRUE(adapter->RefreshAddresses());
  ASSERT_EQ(1u, adapter->GetIPAddressCount());
  EXPECT_STREQ("172.16.0.9", adapter->GetIPAddressText(0));
}

}  // namespace
