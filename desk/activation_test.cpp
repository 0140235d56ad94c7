// Activation on both engines (a real SQLite file and a real PostgreSQL
// server started for these tests): a known machine whose facts changed
// supersedes its earlier licences for the product, as `register issue`
// does, and one that sends the same facts again supersedes nothing.
#include "desk/activation.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "register/entitlements.h"
#include "register/testing/pgenvironment.h"
#include "register/testing/synthtexts.h"

namespace {

class ActivationTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    const std::string location = NewRegisterLocation(GetParam(), "tallyvar_activation");
    ASSERT_FALSE(location.empty());
    reg_ = Register::Open(location, RegisterAccess::kCreate);
    ASSERT_TRUE(tallyvar::licence::Ed25519PrivateKey::Generate(&key_));
  }

  std::string Entitle(int machines) {
    EntitlementTerms terms;
    terms.customer = "Example Ltd";
    terms.product = "Reports";
    terms.machines = machines;
    terms.days = 365;
    std::string code;
    int64_t id = 0;
    reg_->Transaction(true, [&] { code = CreateEntitlement(*reg_, terms, kNow, &id); });
    return code;
  }

  // The serials of the register's licences that are revoked.
  std::vector<std::string> Revoked() {
    std::vector<std::string> serials;
    for (const SqlRow& row : reg_->Db().Run("SELECT serial FROM licences WHERE revoked IS NOT NULL ORDER BY id"))
      serials.push_back(row[0].value_or(""));
    return serials;
  }

  static constexpr int64_t kNow = 1800000000;
  std::unique_ptr<Register> reg_;
  tallyvar::licence::Ed25519PrivateKey key_;
};

TEST_P(ActivationTest, AMachineWhoseFactsChangedSupersedesItsEarlierLicences) {
  const std::string code = Entitle(1);
  // Machine 7's first request (twice: the same request sent again), then
  // with a new network card, then that card's facts again in a new request.
  struct Step {
    int round;
    bool known;
    std::vector<size_t> superseded;  // the steps whose licences this one supersedes
  } steps[] = {{0, false, {}}, {0, true, {}}, {1, true, {0, 1}}, {2, true, {}}};
  std::vector<std::string> serials;
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Activation a = Activate(*reg_, SyntheticText(7, steps[i].round), code, key_, kNow + static_cast<int64_t>(i));
    ASSERT_EQ(ActivationRefusal::kNone, a.refusal) << "step " << i << ": " << a.message;
    EXPECT_EQ(steps[i].known, a.known) << "step " << i;
    EXPECT_EQ(1, a.seatsUsed) << "step " << i;
    std::vector<std::string> superseded;
    for (size_t s : steps[i].superseded) superseded.push_back(serials.at(s));
    EXPECT_EQ(superseded, a.superseded) << "step " << i;
    serials.push_back(a.serial);
  }
  // The register agrees: the first two are revoked, and listed as such.
  EXPECT_EQ(std::vector<std::string>({serials[0], serials[1]}), Revoked());
  std::vector<std::string> listed;
  reg_->Transaction(false, [&] { listed = reg_->RevokedSerials(kNow); });
  EXPECT_EQ(2u, listed.size());
  for (size_t s : {0, 1}) EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), serials[s])) << s;
}

TEST_P(ActivationTest, ANewMachineSupersedesNothingAndAFullEntitlementRevokesNothing) {
  const std::string code = Entitle(1);
  const Activation first = Activate(*reg_, SyntheticText(1, 0), code, key_, kNow);
  ASSERT_EQ(ActivationRefusal::kNone, first.refusal) << first.message;
  EXPECT_TRUE(first.superseded.empty());
  // Another machine: refused over the limit, and the first licence stands.
  const Activation other = Activate(*reg_, SyntheticText(2, 0), code, key_, kNow + 1);
  EXPECT_EQ(ActivationRefusal::kSeatLimit, other.refusal);
  EXPECT_TRUE(Revoked().empty());
}

INSTANTIATE_TEST_SUITE_P(BothEngines, ActivationTest, ::testing::Values(Engine::kSqlite, Engine::kPostgres),
                         [](const ::testing::TestParamInfo<Engine>& info) { return EngineTestName(info.param); });

}  // namespace
