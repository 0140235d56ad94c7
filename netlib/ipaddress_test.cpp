#include "netlib/ipaddress.h"

#include <winsock2.h>

#include <gtest/gtest.h>

namespace {

TEST(KIPAddress, StartsEmpty) {
  KIPAddress ip;
  EXPECT_STREQ("", ip.GetAddressText());
  EXPECT_STREQ("", ip.GetMaskText());
  EXPECT_STREQ("", ip.GetBroadcastText());
  EXPECT_EQ(0, ip.GetRegistryPosition());
  EXPECT_EQ(0, ip.GetContext());
}

TEST(KIPAddress, DerivesTheDirectedBroadcast) {
  struct Case {
    const char* address;
    const char* mask;
    const char* broadcast;
  };
  const Case cases[] = {
      {"192.168.1.10", "255.255.255.0", "192.168.1.255"},
      {"10.1.2.3", "255.0.0.0", "10.255.255.255"},
      {"172.16.5.4", "255.255.240.0", "172.16.15.255"},
      // A host mask: the address is its own broadcast.
      {"10.0.0.5", "255.255.255.255", "10.0.0.5"},
      {"10.0.0.5", "0.0.0.0", "255.255.255.255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " / " + c.mask);
    KIPAddress ip;
    ip.SetAddress(c.address, c.mask, 7);
    EXPECT_STREQ(c.address, ip.GetAddressText());
    EXPECT_STREQ(c.mask, ip.GetMaskText());
    EXPECT_STREQ(c.broadcast, ip.GetBroadcastText());
    EXPECT_EQ(inet_addr(c.address), ip.GetAddress());
    EXPECT_EQ(inet_addr(c.mask), ip.GetMask());
    EXPECT_EQ(inet_addr(c.broadcast), ip.GetBroadcast());
    EXPECT_EQ(7, ip.GetContext());
  }
}

TEST(KIPAddress, AMissingTextEmptiesTheBroadcast) {
  KIPAddress ip;
  ip.SetAddress("192.168.1.10", "255.255.255.0", 0);
  ip.SetAddress("192.168.1.11", nullptr, 0);
  EXPECT_STREQ("192.168.1.11", ip.GetAddressText());
  ASSERT_NE(nullptr, ip.GetMaskText());
  EXPECT_STREQ("", ip.GetMaskText());
  ASSERT_NE(nullptr, ip.GetBroadcastText());
  EXPECT_STREQ("", ip.GetBroadcastText());

  ip.SetAddress(nullptr, "255.0.0.0", 0);
  EXPECT_STREQ("", ip.GetAddressText());
  EXPECT_STREQ("255.0.0.0", ip.GetMaskText());
  EXPECT_STREQ("", ip.GetBroadcastText());
}

// An IIPAddress of another kind, for the type check of IsEqualTo.
class OtherAddress : public IIPAddress {
 public:
  const char* GetAddressText() override { return "10.0.0.1"; }
  uint32_t GetAddress() override { return inet_addr("10.0.0.1"); }
  const char* GetMaskText() override { return "255.0.0.0"; }
  uint32_t GetMask() override { return inet_addr("255.0.0.0"); }
  const char* GetBroadcastText() override { return "10.255.255.255"; }
  uint32_t GetBroadcast() override { return inet_addr("10.255.255.255"); }
  int IsEqualTo(IIPAddress*) override { return 1; }
  int GetRegistryPosition() override { return 0; }
};

TEST(KIPAddress, EqualityComparesAddressAndMaskOnly) {
  KIPAddress a, b, otherMask, empty1, empty2;
  a.SetAddress("10.0.0.1", "255.0.0.0", 1);
  a.SetRegistryPosition(1);
  b.SetAddress("10.0.0.1", "255.0.0.0", 2);
  b.SetRegistryPosition(3);
  otherMask.SetAddress("10.0.0.1", "255.255.0.0", 1);

  EXPECT_TRUE(a.IsEqual(&a));
  EXPECT_TRUE(a.IsEqual(&b));
  EXPECT_EQ(1, a.IsEqualTo(&b));
  EXPECT_EQ(1, a.IsEqualTo(static_cast<IIPAddress*>(&a)));
  EXPECT_FALSE(a.IsEqual(&otherMask));
  EXPECT_EQ(0, a.IsEqualTo(&otherMask));
  EXPECT_TRUE(empty1.IsEqual(&empty2));

  EXPECT_FALSE(a.IsEqual(nullptr));
  EXPECT_EQ(0, a.IsEqualTo(nullptr));
  // Same texts, but not a KIPAddress.
  OtherAddress other;
  EXPECT_EQ(0, a.IsEqualTo(&other));
}

TEST(KIPAddress, AssignCopiesEverything) {
  KIPAddress source, target;
  source.SetAddress("192.168.0.7", "255.255.255.0", 42);
  source.SetRegistryPosition(3);
  target.SetAddress("10.0.0.1", "255.0.0.0", 1);

  target.Assign(&source);
  EXPECT_STREQ("192.168.0.7", target.GetAddressText());
  EXPECT_STREQ("255.255.255.0", target.GetMaskText());
  EXPECT_STREQ("192.168.0.255", target.GetBroadcastText());
  EXPECT_EQ(42, target.GetContext());
  EXPECT_EQ(3, target.GetRegistryPosition());

  // From itself and from null: unchanged.
  target.Assign(&target);
  target.Assign(nullptr);
  EXPECT_STREQ("192.168.0.7", target.GetAddressText());
  EXPECT_STREQ("192.168.0.255", target.GetBroadcastText());
  EXPECT_EQ(42, target.GetContext());
  EXPECT_EQ(3, target.GetRegistryPosition());
}

}  // namespace
