// The host's own facts, gathered for real under Wine: a licence issued from
// one gathering verifies against the next, and a fact that cannot be read
// fails the gathering as it fails the window.
#include "licence/hostfacts.h"

#include <gtest/gtest.h>

#include <ctime>

#include "collector/gather_seam.h"
#include "licence/testing/licencekit.h"
#include "licence/verify.h"

namespace {

TEST(HostFacts, ALicenceIssuedFromOneGatheringVerifiesAgainstTheNext) {
  Facts first, second;
  std::string failed;
  ASSERT_TRUE(GatherHostFacts(&first, &failed)) << failed;
  ASSERT_TRUE(GatherHostFacts(&second, &failed)) << failed;
  for (const IdentityFact& fact : kIdentityFacts)
    EXPECT_NE(FindFact(first, fact.name), nullptr) << fact.name;
  ASSERT_NE(FindFact(first, "host.fpguid"), nullptr);
  EXPECT_NE(*FindFact(first, "host.fpguid"), *FindFact(second, "host.fpguid"));

  const licencekit::Vendor vendor;
  LicenceTerms terms = licencekit::Terms();
  terms.perpetual = true;
  terms.notBefore = 0;
  const std::string text = vendor.Issue(terms, first);
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  EXPECT_EQ(VerifyLicence(text, vendor.pub, second, now).status, LicenceStatus::kValid);
}

TEST(HostFacts, AFactThatCannotBeReadFailsTheGathering) {
  GatherSeam().queryHostName = [](char*, int) { return false; };
  Facts facts = {{"stale", "x"}};
  std::string failed;
  const bool gathered = GatherHostFacts(&facts, &failed);
  GatherSeam() = RealGatherSeam();
  EXPECT_FALSE(gathered);
  EXPECT_EQ(failed, "host.hostname");
  EXPECT_TRUE(facts.empty());
}

}  // namespace
