#include "licence/identity.h"

#include <gtest/gtest.h>

using namespace tallyvar::licence;

namespace {

TEST(Identity, ReadsRequiredFactsByEitherName) {
  bool required[kIdentityFactCount] = {};
  std::string bad;
  ASSERT_TRUE(ParseRequiredFacts({"macaddress,host.hostname", "macaddress"}, required, &bad));
  EXPECT_TRUE(required[0]);
  EXPECT_FALSE(required[1]);
  EXPECT_TRUE(required[2]);
  const struct {
    const char* text;
    const char* bad;
  } cases[] = {{"fpguid", "fpguid"}, {"host.fpdate", "host.fpdate"}, {"hostname,mac", "mac"},
               {"hostname,", ""}, {",hostname", ""}, {"", ""}};
  for (const auto& c : cases) {
    bad = "unchanged";
    EXPECT_FALSE(ParseRequiredFacts({c.text}, required, &bad)) << c.text;
    EXPECT_EQ(bad, c.bad) << c.text;
  }
}

TEST(Identity, JudgesAndSaysWhyInOneWording) {
  using S = FactState;
  struct Case {
    S states[kIdentityFactCount];
    int tolerate;
    bool requireMac;
    bool match;
    std::vector<std::string> failures;
    std::string tolerated;
  };
  const Case cases[] = {
      {{S::kSame, S::kSame, S::kSame}, 0, true, true, {}, ""},
      {{S::kSame, S::kSame, S::kChanged}, 0, false, false,
       {"1 of 3 identity facts differs, more than T"}, ""},
      {{S::kSame, S::kSame, S::kChanged}, 1, false, true, {}, "1 of 3 identity facts differs, within T"},
      {{S::kSame, S::kSame, S::kMissing}, 1, true, false, {"host.macaddress differs and is required"}, ""},
      {{S::kAbsent, S::kSame, S::kAdded}, 1, true, false,
       {"2 of 3 identity facts differ, more than T", "host.macaddress differs and is required"}, ""},
      {{S::kAbsent, S::kSame, S::kAdded}, 2, false, true, {}, "2 of 3 identity facts differ, within T"},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    IdentityPolicy policy;
    policy.tolerate = c.tolerate;
    policy.required[2] = c.requireMac;
    const IdentityJudgement judgement = JudgeIdentity(c.states, policy);
    EXPECT_EQ(judgement.match, c.match) << "case " << i;
    EXPECT_EQ(IdentityFailures(judgement, "T"), c.failures) << "case " << i;
    EXPECT_EQ(ToleratedDifference(judgement, "T"), c.tolerated) << "case " << i;
  }
}

}  // namespace
