// A staff change re-checks its token inside its own transaction: a token
// revoked after its request was authenticated changes nothing.
#include "desk/staffactions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace {

TEST(StaffChange, ByATokenRevokedSinceItsRequestWasReadChangesNothing) {
  const std::string location =
      ::testing::TempDir() + "tallyvar_staffactions_" + std::to_string(getpid()) + ".sqlite";
  std::unique_ptr<Register> reg = Register::Open(location, RegisterAccess::kCreate);
  std::string text;
  reg->Transaction(true, [&] { text = CreateStaffToken(*reg, "alice", StaffRole::kStaff, 1000); });
  std::optional<StaffToken> who;
  reg->Transaction(false, [&] { who = FindStaffToken(*reg, text); });  // the request's authentication
  ASSERT_TRUE(who);
  reg->Transaction(true, [&] { RevokeStaffToken(*reg, "alice", 1001); });

  EntitlementTerms terms;
  terms.customer = "Example Ltd";
  terms.product = "Reports";
  terms.days = 30;
  int64_t id = 0;
  try {
    CreateEntitlementAs(*reg, *who, terms, 1002, &id);
    ADD_FAILURE() << "a revoked token created an entitlement";
  } catch (const RegisterRefusal& refusal) {
    EXPECT_EQ(RegisterRefusal::kNoSuchToken, refusal.What());
  }
  try {
    RetireMachineAs(*reg, *who, 1, 1002);
    ADD_FAILURE() << "a revoked token retired a machine";
  } catch (const RegisterRefusal& refusal) {
    EXPECT_EQ(RegisterRefusal::kNoSuchToken, refusal.What()) << "the token is checked before the machine";
  }
  reg->Transaction(false, [&] {
    EXPECT_TRUE(Entitlements(*reg, "").empty());
    EXPECT_TRUE(Audit(*reg, AuditQuery()).empty());
  });
  reg.reset();
  unlink(location.c_str());
}

}  // namespace
