// The host's own facts, gathered for real under Wine: a licence issued from
// one gathering verifies against the next, and a fact that cannot be read is
// missing rather than fatal.
#include "licence/hostfacts.h"

#include <gtest/gtest.h>

#include <ctime>

#include "collector/gather_seam.h"
#include "licence/testing/licencekit.h"
#include "licence/verify.h"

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

}  // namespace
