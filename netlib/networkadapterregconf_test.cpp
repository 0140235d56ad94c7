#include "netlib/networkadapterregconf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "netlib/testing/netlib_test_support.h"
#include "win32/registrykey.h"
#include "win32/testing/scratch_registry.h"

namespace {

const char kName[] = "{6A1C2E10-0000-4000-8000-0000000000A1}";

std::string MultiImage(const std::vector<std::string>& entries) {
  std::string image;
  for (const std::string& e : entries) image.append(e).push_back('\0');
  image.push_back('\0');
  return image;
}

TEST(KNetworkAdapterRegConfMultiString, ConvertsBothWays) {
  KNetworkAdapterRegConf conf(kName);
  struct Case {
    std::string image;  // what the registry holds
    const char* list;
    unsigned size;
  };
  const Case cases[] = {
      {std::string("10.0.0.1\0" "10.0.0.2\0\0", 19), "10.0.0.1,10.0.0.2", 19},
      {std::string("1.2.3.4\0\0", 9), "1.2.3.4", 9},
      {std::string("\0\0", 2), "", 0},
      // The first empty entry ends the list.
      {std::string("a\0\0b\0\0", 6), "a", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    KString list("junk");
    conf.ListFromMultiString(list, c.image.data());
    EXPECT_STREQ(c.list, list.CStr());
    EXPECT_EQ(c.size, conf.MultiStringSize(c.image.data()));
  }
  KString untouched("junk");
  conf.ListFromMultiString(untouched, nullptr);
  EXPECT_STREQ("", untouched.CStr());
  EXPECT_EQ(0u, conf.MultiStringSize(nullptr));
}

TEST(KNetworkAdapterRegConfMultiString, BuildsTheImageOfAList) {
  KNetworkAdapterRegConf conf(kName);
  struct Case {
    const char* list;
    std::string image;
  };
  const Case cases[] = {
      {"10.0.0.1,10.0.0.2", std::string("10.0.0.1\0" "10.0.0.2\0\0", 19)},
      // Empty tokens vanish; no token at all is the empty multi-string.
      {",10.0.0.1,,", std::string("10.0.0.1\0\0", 10)},
      {"", std::string("\0\0", 2)},
      {",,", std::string("\0\0", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    char buffer[64];
    std::memset(buffer, 'J', sizeof buffer);
    ASSERT_EQ(buffer, conf.MultiStringFromList(KString(c.list), buffer, sizeof buffer));
    EXPECT_EQ(c.image, std::string(buffer, c.image.size()));
    EXPECT_EQ('J', buffer[c.image.size()]);
  }
  EXPECT_EQ(nullptr, conf.MultiStringFromList(KString("1.2.3.4"), nullptr, 64));
}

TEST(KNetworkAdapterRegConfMultiString, RefusesAnImageThatDoesNotFit) {
  KNetworkAdapterRegConf conf(kName);
  // "1.2.3.4\0" "5.6.7.8\0" "\0": 17 bytes.
  const KString list("1.2.3.4,5.6.7.8");
  char buffer[32];
  std::memset(buffer, 'J', sizeof buffer);
  EXPECT_EQ(nullptr, conf.MultiStringFromList(list, buffer, 16));
  EXPECT_EQ(std::string(32, 'J'), std::string(buffer, 32));
  EXPECT_EQ(buffer, conf.MultiStringFromList(list, buffer, 17));
  EXPECT_EQ(17u, conf.MultiStringSize(buffer));
  // The empty list needs its two NULs.
  EXPECT_EQ(nullptr, conf.MultiStringFromList(KString(), buffer, 1));
}

TEST(KNetworkAdapterRegConf, SetDhcpPutsPlaceholdersThatStayWhenTurnedOff) {
  KNetworkAdapterRegConf conf(kName);
  conf.SetAddresses("10.0.0.1");
  conf.SetMasks("255.0.0.0");
  conf.SetDnsServers("10.0.0.53");
  conf.SetGateways("10.0.0.254");
  conf.SetDhcp(5);
  EXPECT_EQ(1, conf.IsDhcp());
  EXPECT_STREQ("0.0.0.0", conf.GetAddresses());
  EXPECT_STREQ("0.0.0.0", conf.GetMasks());
  EXPECT_STREQ("", conf.GetDnsServers());
  EXPECT_STREQ("", conf.GetGateways());
  conf.SetDhcp(0);
  EXPECT_EQ(0, conf.IsDhcp());
  EXPECT_STREQ("0.0.0.0", conf.GetAddresses());
  EXPECT_STREQ("0.0.0.0", conf.GetMasks());
}

// A registry with one adapter, static values and lease values.
class RegConfRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(hklm_.ok());
    ASSERT_TRUE(AddTcpipAdapter(hklm_, kName, 0));
    const std::string key = InterfaceKey(kName);
    ASSERT_TRUE(hklm_.SetMultiString(key, "IPAddress", {"192.168.1.10", "192.168.1.11"}));
    ASSERT_TRUE(hklm_.SetMultiString(key, "SubnetMask", {"255.255.255.0", "255.255.0.0"}));
    ASSERT_TRUE(hklm_.SetString(key, "NameServer", "192.168.1.53,192.168.1.54"));
    ASSERT_TRUE(hklm_.SetMultiString(key, "DefaultGateway", {"192.168.1.1"}));
    ASSERT_TRUE(hklm_.SetMultiString(key, "DhcpIPAddress", {"10.0.0.7"}));
    ASSERT_TRUE(hklm_.SetMultiString(key, "DhcpSubnetMask", {"255.0.0.0"}));
    ASSERT_TRUE(hklm_.SetString(key, "DhcpNameServer", "10.0.0.53"));
    ASSERT_TRUE(hklm_.SetMultiString(key, "DhcpDefaultGateway", {"10.0.0.1"}));
    ASSERT_TRUE(hklm_.SetMultiString(key, "NTEContextList", {"0x00000002", "0x00000003"}));
  }

  // Fields set to markers, to see which ones a Read leaves alone.
  static void Mark(KNetworkAdapterRegConf* conf) {
    conf->SetAddresses("marker-a");
    conf->SetMasks("marker-m");
    conf->SetDnsServers("marker-d");
    conf->SetGateways("marker-g");
  }

  ScratchHklm hklm_;
};

TEST_F(RegConfRegistry, ReadsStaticOrLeaseValues) {
  struct Case {
    DWORD enableDhcp;
    int prefer;
    const char* addresses;
    const char* masks;
    const char* dns;
    const char* gateways;
  };
  const Case cases[] = {
      {0, 0, "192.168.1.10,192.168.1.11", "255.255.255.0,255.255.0.0", "192.168.1.53,192.168.1.54", "192.168.1.1"},
      // Static adapters take the static values even when leases are preferred.
      {0, 1, "192.168.1.10,192.168.1.11", "255.255.255.0,255.255.0.0", "192.168.1.53,192.168.1.54", "192.168.1.1"},
      {1, 0, "192.168.1.10,192.168.1.11", "255.255.255.0,255.255.0.0", "192.168.1.53,192.168.1.54", "192.168.1.1"},
      {1, 1, "10.0.0.7", "255.0.0.0", "10.0.0.53", "10.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "EnableDHCP " << c.enableDhcp << ", prefer " << c.prefer);
    ASSERT_TRUE(hklm_.SetDword(InterfaceKey(kName), "EnableDHCP", c.enableDhcp));
    KNetworkAdapterRegConf conf(kName);
    Mark(&conf);
    ASSERT_EQ(1, conf.Read(c.prefer));
    EXPECT_EQ(c.enableDhcp ? 1 : 0, conf.IsDhcp());
    EXPECT_STREQ(c.addresses, conf.GetAddresses());
    EXPECT_STREQ(c.masks, conf.GetMasks());
    EXPECT_STREQ(c.dns, conf.GetDnsServers());
    EXPECT_STREQ(c.gateways, conf.GetGateways());
    // The text up to the first NUL: the first context only.
    EXPECT_STREQ("0x00000002", conf.ContextList().CStr());
  }
}

TEST_F(RegConfRegistry, ReadFindsNoPathForTheseAdapters) {
  struct Case {
    const char* why;
    std::string name;
  };
  const Case cases[] = {
      {"empty name", ""},
      {"letter case differs", "{6a1c2e10-0000-4000-8000-0000000000a1}"},
      {"not listed", "{6A1C2E10-0000-4000-8000-0000000000FF}"},
      {"longer than a key name can be", std::string(kName) + Repeat('x', 300)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    KNetworkAdapterRegConf conf(KString(c.name.c_str()));
    Mark(&conf);
    EXPECT_EQ(0, conf.Read(1));
    EXPECT_EQ(0, conf.Apply());
    EXPECT_STREQ("marker-a", conf.GetAddresses());
    EXPECT_STREQ("marker-d", conf.GetDnsServers());
  }
  // Apply found nothing to write to.
  EXPECT_EQ((std::vector<std::string>{"192.168.1.10", "192.168.1.11"}),
            hklm_.ReadMultiString(InterfaceKey(kName), "IPAddress"));
}

TEST_F(RegConfRegistry, ReadNeedsTheFirstIpConfigEntry) {
  KNetworkAdapterRegConf conf(kName);
  ASSERT_TRUE(hklm_.DeleteValue(AdapterKey(kName), "IpConfig"));
  EXPECT_EQ(0, conf.Read(0));
  ASSERT_TRUE(hklm_.SetMultiString(AdapterKey(kName), "IpConfig", {}));
  EXPECT_EQ(0, conf.Read(0));
  // Only the first entry counts, cut at its first ','.
  ASSERT_TRUE(hklm_.SetMultiString(AdapterKey(kName), "IpConfig",
                                   {std::string("Tcpip\\Parameters\\Interfaces\\") + kName + ",ignored", "Other"}));
  EXPECT_EQ(1, conf.Read(0));
  EXPECT_STREQ("192.168.1.10,192.168.1.11", conf.GetAddresses());
}

TEST_F(RegConfRegistry, ReadSucceedsWithoutChangesWhenTheInterfaceKeyIsUnreadable) {
  KNetworkAdapterRegConf conf(kName);
  Mark(&conf);
  ASSERT_TRUE(hklm_.DeleteValue(InterfaceKey(kName), "EnableDHCP"));
  EXPECT_EQ(1, conf.Read(1));
  EXPECT_STREQ("marker-a", conf.GetAddresses());
  ASSERT_TRUE(DeleteTree(InterfaceKey(kName)));
  EXPECT_EQ(1, conf.Read(1));
  EXPECT_STREQ("marker-a", conf.GetAddresses());
  EXPECT_STREQ("marker-g", conf.GetGateways());
}

TEST_F(RegConfRegistry, AValueLargerThanTheBufferLeavesItsField) {
  std::vector<std::string> many;
  for (int i = 0; i < 100; ++i) many.push_back("192.168.100." + std::to_string(i));  // 1391 bytes
  ASSERT_TRUE(hklm_.SetMultiString(InterfaceKey(kName), "IPAddress", many));
  ASSERT_TRUE(hklm_.SetString(InterfaceKey(kName), "NameServer", Repeat('9', 1100)));
  KNetworkAdapterRegConf conf(kName);
  Mark(&conf);
  ASSERT_EQ(1, conf.Read(0));
  EXPECT_STREQ("marker-a", conf.GetAddresses());
  EXPECT_STREQ("marker-d", conf.GetDnsServers());
  EXPECT_STREQ("255.255.255.0,255.255.0.0", conf.GetMasks());
  EXPECT_STREQ("192.168.1.1", conf.GetGateways());
}

TEST_F(RegConfRegistry, AValueYieldsOnlyItsOwnEntries) {
  const std::string key = InterfaceKey(kName);
  ASSERT_TRUE(hklm_.SetDword(key, "EnableDHCP", 1));
  // A long multi-string, then a shorter REG_SZ lease value: the REG_SZ ends
  // inside the first value's second entry.
  ASSERT_TRUE(hklm_.SetMultiString(key, "DhcpIPAddress", {"10.0.0.1", "10.0.0.2"}));
  ASSERT_TRUE(hklm_.SetString(key, "DhcpSubnetMask", "255.0.0.0"));
  // Data stored without any terminator, and a whole buffer of it.
  ASSERT_TRUE(hklm_.SetBinary(key, "DhcpDefaultGateway", "10.0.0.254", 10));
  ASSERT_TRUE(hklm_.SetBinary(key, "DhcpNameServer", Repeat('5', 1024).data(), 1024));
  KNetworkAdapterRegConf conf(kName);
  ASSERT_EQ(1, conf.Read(1));
  EXPECT_STREQ("10.0.0.1,10.0.0.2", conf.GetAddresses());
  EXPECT_STREQ("255.0.0.0", conf.GetMasks());
  EXPECT_STREQ("10.0.0.254", conf.GetGateways());
  EXPECT_EQ(Repeat('5', 1024), conf.GetDnsServers());
}

// What a standard user may do with machine keys: read. Read must not ask for
// more on the keys it only reads.
TEST_F(RegConfRegistry, ReadNeedsOnlyReadAccess) {
  ASSERT_TRUE(MakeReadOnly(hklm_, InterfaceKey(kName)));
  ASSERT_TRUE(MakeReadOnly(hklm_, AdapterKey(kName)));
  KRegistryKey probe;
  ASSERT_NE(ERROR_SUCCESS, probe.Open(HKEY_LOCAL_MACHINE, InterfaceKey(kName).c_str(), KEY_SET_VALUE))
      << "the fixture failed to restrict the key";
  KNetworkAdapterRegConf conf(kName);
  ASSERT_EQ(1, conf.Read(0));
  EXPECT_STREQ("192.168.1.10,192.168.1.11", conf.GetAddresses());
  // Writing still needs write access, and says so.
  EXPECT_EQ(0, conf.Apply());
}

TEST_F(RegConfRegistry, ApplyInStaticModeWritesTheListsAndDropsTheLease) {
  const std::string key = InterfaceKey(kName);
  KNetworkAdapterRegConf conf(kName);
  conf.SetDhcp(0);
  conf.SetAddresses("10.0.0.1,10.0.0.2");
  conf.SetMasks("255.0.0.0,255.255.0.0");
  conf.SetDnsServers("10.0.0.53");
  conf.SetGateways("10.0.0.254");
  ASSERT_EQ(1, conf.Apply());

  DWORD type = 0;
  std::vector<unsigned char> data;
  ASSERT_TRUE(hklm_.Read(key, "EnableDHCP", &type, &data));
  EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
  EXPECT_EQ((std::vector<unsigned char>{0, 0, 0, 0}), data);
  ASSERT_TRUE(hklm_.Read(key, "IPAddress", &type, &data));
  EXPECT_EQ(static_cast<DWORD>(REG_MULTI_SZ), type);
  EXPECT_EQ(MultiImage({"10.0.0.1", "10.0.0.2"}), std::string(data.begin(), data.end()));
  EXPECT_EQ(19u, data.size());
  EXPECT_EQ((std::vector<std::string>{"255.0.0.0", "255.255.0.0"}), hklm_.ReadMultiString(key, "SubnetMask"));
  ASSERT_TRUE(hklm_.Read(key, "NameServer", &type, &data));
  EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
  EXPECT_EQ(std::string("10.0.0.53", 10), std::string(data.begin(), data.end()));
  EXPECT_EQ(std::vector<std::string>{"10.0.0.254"}, hklm_.ReadMultiString(key, "DefaultGateway"));
  EXPECT_EQ(std::vector<std::string>{"0"}, hklm_.ReadMultiString(key, "DefaultGatewayMetric"));
  EXPECT_FALSE(hklm_.Read(key, "DhcpIPAddress", &type, &data));
  EXPECT_FALSE(hklm_.Read(key, "DhcpSubnetMask", &type, &data));

  // Again, with the lease values already gone: still a success.
  ASSERT_EQ(1, conf.Apply());
  // And what was written reads back as it was set.
  KNetworkAdapterRegConf back(kName);
  ASSERT_EQ(1, back.Read(1));
  EXPECT_EQ(0, back.IsDhcp());
  EXPECT_STREQ("10.0.0.1,10.0.0.2", back.GetAddresses());
  EXPECT_STREQ("255.0.0.0,255.255.0.0", back.GetMasks());
  EXPECT_STREQ("10.0.0.53", back.GetDnsServers());
  EXPECT_STREQ("10.0.0.254", back.GetGateways());
}

// Apply only sets and deletes values in the interface key, and asks for no
// more: a key that grants reading and setting values, but not creating
// subkeys, takes the whole configuration.
TEST_F(RegConfRegistry, ApplyNeedsOnlyToSetValues) {
  const std::string key = InterfaceKey(kName);
  // KEY_READ | KEY_SET_VALUE | DELETE | WRITE_DAC
  ASSERT_TRUE(RestrictKey(hklm_, key, "D:P(A;;0x7001B;;;WD)"));
  KRegistryKey probe;
  ASSERT_EQ(ERROR_ACCESS_DENIED, probe.Open(HKEY_LOCAL_MACHINE, key.c_str(), KEY_CREATE_SUB_KEY))
      << "the fixture failed to restrict the key";
  KNetworkAdapterRegConf conf(kName);
  conf.SetDhcp(0);
  conf.SetAddresses("10.0.0.1");
  conf.SetMasks("255.0.0.0");
  ASSERT_EQ(1, conf.Apply());
  EXPECT_EQ(std::vector<std::string>{"10.0.0.1"}, hklm_.ReadMultiString(key, "IPAddress"));
  EXPECT_EQ(std::vector<std::string>{"255.0.0.0"}, hklm_.ReadMultiString(key, "SubnetMask"));
}

TEST_F(RegConfRegistry, ApplyInDhcpModeWritesThePlaceholders) {
  const std::string key = InterfaceKey(kName);
  KNetworkAdapterRegConf conf(kName);
  ASSERT_EQ(1, conf.Read(0));
  conf.SetDhcp(1);
  ASSERT_EQ(1, conf.Apply());

  DWORD type = 0;
  std::vector<unsigned char> data;
  ASSERT_TRUE(hklm_.Read(key, "EnableDHCP", &type, &data));
  EXPECT_EQ((std::vector<unsigned char>{1, 0, 0, 0}), data);
  EXPECT_EQ(std::vector<std::string>{"0.0.0.0"}, hklm_.ReadMultiString(key, "IPAddress"));
  EXPECT_EQ(std::vector<std::string>{"0.0.0.0"}, hklm_.ReadMultiString(key, "SubnetMask"));
  ASSERT_TRUE(hklm_.Read(key, "NameServer", &type, &data));
  EXPECT_EQ(std::string(1, '\0'), std::string(data.begin(), data.end()));
  for (const char* empty : {"DefaultGateway", "DefaultGatewayMetric"}) {
    SCOPED_TRACE(empty);
    ASSERT_TRUE(hklm_.Read(key, empty, &type, &data));
    EXPECT_EQ(static_cast<DWORD>(REG_MULTI_SZ), type);
    EXPECT_EQ(0u, data.size());
  }
  EXPECT_EQ(std::vector<std::string>{"0.0.0.0"}, hklm_.ReadMultiString(key, "DhcpIPAddress"));
  EXPECT_EQ(std::vector<std::string>{"255.0.0.0"}, hklm_.ReadMultiString(key, "DhcpSubnetMask"));
}

TEST_F(RegConfRegistry, ApplyWritesAnEmptyListAsAnEmptyMultiString) {
  KNetworkAdapterRegConf conf(kName);
  conf.SetMasks("255.0.0.0");
  ASSERT_EQ(1, conf.Apply());
  DWORD type = 0;
  std::vector<unsigned char> data;
  ASSERT_TRUE(hklm_.Read(InterfaceKey(kName), "IPAddress", &type, &data));
  EXPECT_EQ(static_cast<DWORD>(REG_MULTI_SZ), type);
  EXPECT_EQ(0u, data.size());
}

// A list or DNS text too large for the value buffer is not written (Read
// could not read it back); every other value still is, and Apply says 0.
TEST_F(RegConfRegistry, ApplyRefusesWhatWouldNotFitTheBuffer) {
  const std::string key = InterfaceKey(kName);
  std::string many;
  for (int i = 0; i < 100; ++i) many += (i ? "," : "") + std::string("192.168.100.") + std::to_string(i);
  struct Case {
    const char* what;
    std::string addresses;
    std::string dns;
    int result;
  };
  const Case cases[] = {
      {"address list of 1391 bytes", many, "10.0.0.53", 0},
      {"DNS text of 1024 characters", "10.0.0.1", Repeat('7', 1024), 0},
      {"DNS text of 1023 characters, 1024 with its NUL", "10.0.0.1", Repeat('7', 1023), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(hklm_.SetMultiString(key, "IPAddress", {"192.168.1.10"}));
    ASSERT_TRUE(hklm_.SetString(key, "NameServer", "192.168.1.53"));
    ASSERT_TRUE(hklm_.SetMultiString(key, "SubnetMask", {"255.255.255.0"}));
    KNetworkAdapterRegConf conf(kName);
    conf.SetAddresses(c.addresses.c_str());
    conf.SetMasks("255.0.0.0");
    conf.SetDnsServers(c.dns.c_str());
    EXPECT_EQ(c.result, conf.Apply());
    const bool addressesFit = c.addresses.size() < 1024;
    EXPECT_EQ(addressesFit ? c.addresses : "192.168.1.10", hklm_.ReadMultiString(key, "IPAddress").at(0));
    EXPECT_EQ(c.dns.size() < 1024 ? c.dns : "192.168.1.53", hklm_.ReadString(key, "NameServer"));
    // The values after the refused one are written all the same.
    EXPECT_EQ(std::vector<std::string>{"255.0.0.0"}, hklm_.ReadMultiString(key, "SubnetMask"));
    EXPECT_EQ(std::vector<std::string>{"0"}, hklm_.ReadMultiString(key, "DefaultGatewayMetric"));
  }
}

}  // namespace
