// The host's own facts, gathered for real under Wine: a licence issued from
// one gathering verifies against the next, and a fact that cannot be read is
// missing rather than fatal.
#include "licence/hostfacts.h"

#include <gtest/gtest.h>

#include <ctime>

#include "collector/gather_seam.h"
#include "licence/testing/licencekit.h"
#include "licence/verify.h"
#include "netlib/testing/netlib_test_support.h"

using namespace tallyvar::licence;

namespace {

TEST(HostFacts, ALicenceIssuedFromOneGatheringVerifiesAgainstTheNext) {
  HostFacts first, second;
  std::string failed;
  ASSERT_TRUE(GatherHostFacts(&first, &failed)) << failed;
  ASSERT_TRUE(GatherHostFacts(&second, &failed)) << failed;
  for (const IdentityFact& fact : kIdentityFacts)
    EXPECT_NE(FindFact(first.facts, fact.name), nullptr) << fact.name;
  ASSERT_NE(FindFact(first.facts, "host.fpguid"), nullptr);
  EXPECT_NE(*FindFact(first.facts, "host.fpguid"), *FindFact(second.facts, "host.fpguid"));

  const licencekit::Vendor vendor;
  LicenceTerms terms = licencekit::Terms();
  terms.perpetual = true;
  terms.notBefore = 0;
  const std::string text = vendor.Issue(terms, first.facts);
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  EXPECT_EQ(VerifyLicence(text, vendor.pub, ExpectedProduct::Any(), second, now).status, LicenceStatus::kValid);
}

// A fact the host cannot read is left out, not fatal: it is missing, and
// counts against the licence's tolerance.
TEST(HostFacts, AFactThatCannotBeReadIsMissing) {
  HostFacts full;
  std::string unreadable;
  ASSERT_TRUE(GatherHostFacts(&full, &unreadable)) << unreadable;
  GatherSeam().queryHostName = [](char*, int) { return false; };
  HostFacts facts(Keys{{"stale", "x"}});
  const bool gathered = GatherHostFacts(&facts, &unreadable);
  GatherSeam() = RealGatherSeam();
  ASSERT_TRUE(gathered) << unreadable;
  EXPECT_EQ(FindIdentityValue(facts.facts, "host.hostname"), nullptr);
  EXPECT_EQ(FindFact(facts.facts, "stale"), nullptr);
  EXPECT_NE(FindIdentityValue(facts.facts, "host.productkey"), nullptr);

  const licencekit::Vendor vendor;
  LicenceTerms terms = licencekit::Terms();
  terms.perpetual = true;
  terms.notBefore = 0;
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  const ExpectedProduct any = ExpectedProduct::Any();
  EXPECT_EQ(VerifyLicence(vendor.Issue(terms, full.facts), vendor.pub, any, facts, now).status,
            LicenceStatus::kOtherMachine);
  terms.policy.tolerate = 1;
  const LicenceVerdict verdict = VerifyLicence(vendor.Issue(terms, full.facts), vendor.pub, any, facts, now);
  EXPECT_EQ(verdict.status, LicenceStatus::kValid);
  EXPECT_EQ(verdict.identity.states[0], FactState::kMissing);
}

FakeAdapter Adapter(DWORD index, UINT type, std::vector<unsigned char> mac, const char* description) {
  FakeAdapter adapter;
  adapter.name = "{00000000-0000-0000-0000-0000000000" + std::to_string(10 + index) + "}";
  adapter.description = description;
  adapter.index = index;
  adapter.type = type;
  adapter.mac = std::move(mac);
  return adapter;
}

// Every Ethernet or wireless adapter's MAC, the fingerprint's adapter first
// (the first Ethernet one), the others by index; a licence issued for any of
// them verifies, and the verdict names the adapter.
TEST(HostFacts, EveryAdaptersMacTheFingerprintsFirst) {
  ScopedIpHelper ipHelper(ScopedIpHelper::kTable);
  Fake().table = {Adapter(7, 6, {0x02, 0xFC, 0x00, 0x00, 0x00, 0x07}, "eth1"),
                  Adapter(1, 71, {0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x01}, "Wi-Fi"),
                  Adapter(3, 6, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x03}, "eth0"),
                  Adapter(2, 24, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x02}, "loopback"),
                  Adapter(4, 6, std::vector<unsigned char>(6, 0), "zero")};
  HostFacts host;
  std::string unreadable;
  ASSERT_TRUE(GatherHostFacts(&host, &unreadable)) << unreadable;
  ASSERT_NE(FindIdentityValue(host.facts, "host.macaddress"), nullptr);
  EXPECT_EQ(*FindIdentityValue(host.facts, "host.macaddress"), "001A2B3C4D03");
  std::vector<std::string> listed;
  for (const AdapterMac& a : host.macs) listed.push_back(std::to_string(a.index) + " " + a.mac + " " + a.description);
  EXPECT_EQ(listed, (std::vector<std::string>{"3 001A2B3C4D03 eth0", "1 001B2C3D4E01 Wi-Fi", "7 02FC00000007 eth1"}));

  const licencekit::Vendor vendor;
  LicenceTerms terms = licencekit::Terms();
  terms.perpetual = true;
  terms.notBefore = 0;
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  Keys issuedFor = host.facts;
  for (const char* mac : {"02FC00000007", "001B2C3D4E01"}) {
    for (auto& fact : issuedFor)
      if (fact.first == "host.macaddress") fact.second = mac;
    const LicenceVerdict verdict = VerifyLicence(vendor.Issue(terms, issuedFor), vendor.pub, ExpectedProduct::Any(),
                                                 host, now);
    EXPECT_EQ(verdict.status, LicenceStatus::kValid) << mac;
    ASSERT_TRUE(verdict.macAdapter.has_value()) << mac;
    EXPECT_EQ(verdict.macAdapter->mac, mac);
  }
}

// A host whose only MAC is a wireless adapter's has its MAC all the same:
// with its host name and product key unreadable (an empty machine registry),
// the MAC alone is a fact to judge by.
TEST(HostFacts, AWirelessAdapterAloneGivesTheMac) {
  ScratchHklm emptyMachine;
  ASSERT_TRUE(emptyMachine.ok());
  ScopedIpHelper ipHelper(ScopedIpHelper::kTable);
  Fake().table = {Adapter(5, 71, {0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x05}, "Wi-Fi")};
  GatherSeam().queryHostName = [](char*, int) { return false; };
  HostFacts host;
  std::string unreadable;
  const bool gathered = GatherHostFacts(&host, &unreadable);
  Fake().table.clear();
  Fake().failWith = ERROR_NO_DATA;
  HostFacts none;
  const bool gatheredWithout = GatherHostFacts(&none, &unreadable);
  GatherSeam() = RealGatherSeam();
  ASSERT_TRUE(gathered);
  EXPECT_EQ(MissingIdentityFacts(host.facts).size(), kIdentityFactCount);
  ASSERT_EQ(host.macs.size(), 1u);
  EXPECT_EQ(host.macs[0].mac, "001B2C3D4E05");
  EXPECT_EQ(host.macs[0].index, 5u);
  EXPECT_FALSE(gatheredWithout);
  EXPECT_EQ(unreadable, "host.hostname, host.productkey, host.macaddress");
}

}  // namespace
