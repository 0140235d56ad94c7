// Entitlements on both engines: a real SQLite file and a real PostgreSQL
// server started for these tests. The code is stored only as its digest and
// found by it; an entitlement ends by its code's tail or its whole code.
#include "register/entitlements.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "register/activationcode.h"
#include "register/testing/pgenvironment.h"

namespace {

class EntitlementTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    const std::string location = NewRegisterLocation(GetParam(), "tallyvar_entitlements");
    ASSERT_FALSE(location.empty());
    reg_ = Register::Open(location, RegisterAccess::kCreate);
  }

  std::string Create(const std::string& customer, int64_t* id) {
    EntitlementTerms terms;
    terms.customer = customer;
    terms.product = "Reports";
    terms.machines = 2;
    terms.days = 365;
    terms.features = {"export", "print"};
    std::string code;
    reg_->Transaction(true, [&] { code = CreateEntitlement(*reg_, terms, 1000, id); });
    return code;
  }

  std::unique_ptr<Register> reg_;
};

TEST_P(EntitlementTest, AreFoundByTheirCodeWhichIsKeptOnlyAsItsDigest) {
  int64_t id = 0;
  const std::string code = Create("Example Ltd", &id);
  std::string canonical;
  ASSERT_EQ(CodeReadCode::kRead, ReadActivationCode(GroupedActivationCode(code), &canonical));

  const std::optional<EntitlementRecord> found = EntitlementOfCode(*reg_, canonical);
  ASSERT_TRUE(found);
  EXPECT_EQ(id, found->id);
  EXPECT_EQ("Example Ltd", found->terms.customer);
  EXPECT_EQ(2, found->terms.machines);
  EXPECT_EQ(std::vector<std::string>({"export", "print"}), found->terms.features);
  EXPECT_EQ(code.substr(20), found->codeTail);
  EXPECT_EQ(0, found->seatsUsed);
  EXPECT_FALSE(EntitlementOfCode(*reg_, NewActivationCode()));

  // No column holds the code, nor more of it than its last group.
  for (const SqlRow& row : reg_->Db().Run("SELECT * FROM entitlements"))
    for (const std::optional<std::string>& value : row) {
      if (value) {
        EXPECT_EQ(std::string::npos, value->find(code.substr(0, 8))) << *value;
      }
    }
}

TEST_P(EntitlementTest, AreListedPerCustomer) {
  int64_t a = 0, b = 0, c = 0;
  Create("Example Ltd", &a);
  Create("Other plc", &b);
  Create("Example Ltd", &c);
  std::vector<int64_t> ids;
  for (const EntitlementRecord& e : Entitlements(*reg_, "Example Ltd")) ids.push_back(e.id);
  EXPECT_EQ(std::vector<int64_t>({a, c}), ids);
  EXPECT_EQ(3u, Entitlements(*reg_, "").size());
}

TEST_P(EntitlementTest, EndByTailOrWholeCodeAndKeepTheirFirstEnd) {
  int64_t a = 0, b = 0;
  const std::string codeA = Create("Example Ltd", &a);
  const std::string codeB = Create("Example Ltd", &b);
  std::string tail = codeA.substr(20);
  for (char& ch : tail) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EntitlementRecord ended;
  reg_->Transaction(true, [&] { ended = RevokeEntitlement(*reg_, tail, 2000); });
  EXPECT_EQ(a, ended.id);
  reg_->Transaction(true, [&] { ended = RevokeEntitlement(*reg_, GroupedActivationCode(codeA), 3000); });
  EXPECT_EQ(2000, ended.revoked.value_or(0));
  EXPECT_TRUE(EntitlementEnded(*EntitlementOfCode(*reg_, codeA), 2500));
  EXPECT_FALSE(EntitlementEnded(*EntitlementOfCode(*reg_, codeB), 2500));

  // A tail that names no entitlement, or two.
  reg_->Db().Run("UPDATE entitlements SET code_tail = 'ZZZZ'");
  const struct {
    std::string named;
    RegisterRefusal::Kind kind;
  } refusals[] = {{"0000", RegisterRefusal::kNoSuchEntitlement},
                  {"ZZZ", RegisterRefusal::kNoSuchEntitlement},
                  {NewActivationCode(), RegisterRefusal::kNoSuchEntitlement},
                  {"zzzz", RegisterRefusal::kAmbiguous}};
  for (const auto& r : refusals) {
    try {
      reg_->Transaction(true, [&] { RevokeEntitlement(*reg_, r.named, 4000); });
      ADD_FAILURE() << "not refused: " << r.named;
    } catch (const RegisterRefusal& refusal) {
      EXPECT_EQ(r.kind, refusal.What()) << r.named;
      EXPECT_EQ(std::string::npos, std::string(refusal.what()).find(r.named)) << r.named;
    }
  }
  EXPECT_FALSE(EntitlementEnded(*EntitlementOfCode(*reg_, codeB), 5000));
}

TEST_P(EntitlementTest, AnExpiryEndsTheEntitlementAndBoundsItsLicences) {
  EntitlementTerms terms;
  terms.expires = 5000;
  EXPECT_EQ(5000, EntitlementLicenceTerms(terms, 1000).expires);
  terms.expires.reset();
  terms.days = 2;
  EXPECT_EQ(1000 + 2 * 86400 - 1, EntitlementLicenceTerms(terms, 1000).expires);
  EntitlementRecord record;
  record.terms.expires = 5000;
  EXPECT_FALSE(EntitlementEnded(record, 5000));
  EXPECT_TRUE(EntitlementEnded(record, 5001));
}

INSTANTIATE_TEST_SUITE_P(BothEngines, EntitlementTest, ::testing::Values(Engine::kSqlite, Engine::kPostgres),
                         [](const ::testing::TestParamInfo<Engine>& info) { return EngineTestName(info.param); });

}  // namespace
