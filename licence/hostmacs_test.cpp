// host.macaddress judged against every adapter of the host: a licence still
// verifies when an adapter with a lower index (a VPN's, a hypervisor's) now
// gives the fingerprint's MAC, and against a fingerprint nothing changes.
#include "licence/hostmacs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "licence/testing/licencekit.h"
#include "licence/verify.h"

using namespace tallyvar::licence;

namespace {

const ExpectedProduct kAny = ExpectedProduct::Any();
const char kLicensed[] = "001A2B3C4D5E";  // the MAC the licence was issued for (licencekit)
const char kVpn[] = "00FF5A6B7C8D";
const char kOther[] = "02005E102030";

// The licencekit fingerprint's facts with host.macaddress set to `mac`
// ("n/a": the host could not read it), and the adapters' MACs.
HostFacts Host(const char* mac, std::vector<AdapterMac> macs) {
  HostFacts host(licencekit::Fingerprint());
  host.facts[4].second = mac;
  host.macs = std::move(macs);
  return host;
}

TEST(HostMacs, TheMacFactIsHostMacaddress) {
  EXPECT_STREQ(kIdentityFacts[kMacFact].name, "host.macaddress");
}

TEST(HostMacs, TheMacIsTheSameWhenAnyAdapterHasIt) {
  const licencekit::Vendor vendor;
  Keys withoutMac = licencekit::Fingerprint();
  withoutMac.pop_back();
  const AdapterMac vpn{kVpn, 2, "vpn0"}, licensed{kLicensed, 9, "Intel(R) Ethernet"},
      wireless{kLicensed, 11, "Wi-Fi"}, other{kOther, 4, "eth1"};
  struct Case {
    const char* what;
    const Keys* issuedFrom;
    int tolerate;
    HostFacts host;
    FactState state;
    int adapter;  // the interface index named, or -1 for none
  };
  const Keys issuedFor = licencekit::Fingerprint();
  const Case cases[] = {
      {"a VPN's adapter comes first now", &issuedFor, 0, Host(kVpn, {vpn, licensed}), FactState::kSame, 9},
      {"the fingerprint's adapter names itself", &issuedFor, 0, Host(kLicensed, {licensed, other}),
       FactState::kSame, 9},
      {"the first adapter with the MAC is named", &issuedFor, 0, Host(kVpn, {vpn, licensed, wireless}),
       FactState::kSame, 9},
      {"a wireless adapter, no Ethernet MAC read", &issuedFor, 0, Host("n/a", {wireless}), FactState::kSame, 11},
      {"no adapter has it", &issuedFor, 0, Host(kVpn, {vpn, other}), FactState::kChanged, -1},
      {"no fingerprint MAC, other adapters", &issuedFor, 0, Host("n/a", {other}), FactState::kChanged, -1},
      {"a fingerprint's one MAC, the same", &issuedFor, 0, Host(kLicensed, {}), FactState::kSame, -1},
      {"a fingerprint's one MAC, another", &issuedFor, 0, Host(kVpn, {}), FactState::kChanged, -1},
      {"no MAC at all", &issuedFor, 0, Host("n/a", {}), FactState::kMissing, -1},
      {"a licence without a MAC, a host with one", &withoutMac, 1, Host("n/a", {other}), FactState::kAdded, -1},
      {"a licence without a MAC, a host without", &withoutMac, 1, Host("n/a", {}), FactState::kAbsent, -1},
  };
  for (const Case& c : cases) {
    LicenceTerms terms = licencekit::Terms();
    terms.policy.tolerate = c.tolerate;
    const LicenceVerdict verdict = VerifyLicence(vendor.Issue(terms, *c.issuedFrom), vendor.pub, kAny, c.host,
                                                 licencekit::Stamp("20270601-000000"));
    EXPECT_EQ(verdict.identity.states[kMacFact], c.state) << c.what;
    EXPECT_EQ(verdict.status, c.state == FactState::kSame || c.tolerate > 0 ? LicenceStatus::kValid
                                                                             : LicenceStatus::kOtherMachine)
        << c.what;
    EXPECT_EQ(verdict.macAdapter.has_value(), c.adapter >= 0) << c.what;
    if (verdict.macAdapter && c.adapter >= 0) {
      EXPECT_EQ(verdict.macAdapter->index, static_cast<unsigned>(c.adapter)) << c.what;
      EXPECT_EQ(verdict.macAdapter->mac, kLicensed) << c.what;
    }
  }
}

// Only host.macaddress looks at the adapters: a host name that equals an
// adapter's MAC text is no match for it.
TEST(HostMacs, OtherFactsNeverLookAtTheAdapters) {
  const licencekit::Vendor vendor;
  Keys issuedFor = licencekit::Fingerprint();
  issuedFor[2].second = kVpn;  // the host name
  HostFacts host = Host(kLicensed, {{kVpn, 3, "vpn0"}});
  host.facts[2].second = "WS-0143";
  const LicenceVerdict verdict = VerifyLicence(vendor.Issue(licencekit::Terms(), issuedFor), vendor.pub, kAny, host,
                                               licencekit::Stamp("20270601-000000"));
  EXPECT_EQ(verdict.identity.states[0], FactState::kChanged);
  EXPECT_EQ(verdict.status, LicenceStatus::kOtherMachine);
}

}  // namespace
