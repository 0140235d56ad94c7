// The staff's tokens, sessions, CSRF tokens and audit, and the schema's
// version 5 coming forward, on both engines: a real SQLite file and a real
// PostgreSQL server started for these tests.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "register/staff.h"
#include "register/staffsecrets.h"
#include "register/testing/pgenvironment.h"

namespace {

class StaffTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    location_ = NewRegisterLocation(GetParam(), "tallyvar_staff");
    ASSERT_FALSE(location_.empty()) << "no PostgreSQL server";
    reg_ = Register::Open(location_, RegisterAccess::kCreate);
  }

  std::string Add(const std::string& name, StaffRole role, int64_t now = 1000) {
    std::string token;
    reg_->Transaction(true, [&] { token = CreateStaffToken(*reg_, name, role, now); });
    return token;
  }
  std::optional<StaffToken> Lookup(std::string_view text, int64_t now) {
    std::optional<StaffToken> found;
    reg_->Transaction(true, [&] { found = StaffTokenOf(*reg_, text, now); });
    return found;
  }
  std::optional<StaffToken> Session(std::string_view id, int64_t now) {
    std::optional<StaffToken> found;
    reg_->Transaction(true, [&] { found = StaffSessionOf(*reg_, id, now); });
    return found;
  }
  void Revoke(const std::string& name, int64_t now) {
    reg_->Transaction(true, [&] { RevokeStaffToken(*reg_, name, now); });
  }
  // Every text in the staff's tables, for looking for secrets.
  std::string EveryText() {
    std::string all;
    for (const char* table : {"staff_tokens", "staff_sessions", "staff_audit"})
      for (const SqlRow& row : reg_->Db().Run(std::string("SELECT * FROM ") + table))
        for (const auto& value : row) all += value.value_or("") + "\n";
    return all;
  }

  std::string location_;
  std::unique_ptr<Register> reg_;
};

TEST_P(StaffTest, ATokenIsFoundByItsTextKeptOnlyAsItsDigestAndItsUseRecorded) {
  const std::string token = Add("alice@example", StaffRole::kStaff, 1000);
  ASSERT_TRUE(IsStaffTokenText(token)) << "not in the token's form";
  const std::optional<StaffToken> found = Lookup(token, 1500);
  ASSERT_TRUE(found);
  EXPECT_EQ("alice@example", found->name);
  EXPECT_EQ(StaffRole::kStaff, found->role);
  EXPECT_EQ(1000, found->created);
  const std::vector<StaffToken> listed = StaffTokens(*reg_);
  ASSERT_EQ(1u, listed.size());
  EXPECT_EQ(1500, listed[0].lastUsed.value_or(0));
  EXPECT_FALSE(listed[0].revoked);
  EXPECT_EQ(std::string::npos, EveryText().find(token.substr(4, 20)));
}

TEST_P(StaffTest, CraftedTokenTextsFindNothing) {
  const std::string token = Add("bob", StaffRole::kViewer);
  std::string nearMiss = token;
  nearMiss[10] = nearMiss[10] == 'A' ? 'B' : 'A';
  std::string otherPrefix = token;
  otherPrefix[2] = 't';
  const std::string texts[] = {"", token.substr(0, token.size() - 1), token + "A", nearMiss, otherPrefix,
                               token.substr(4), "Bearer " + token, std::string(1 << 20, 'A'),
                               std::string(token.size(), '\0'), "' OR 1=1 --"};
  for (const std::string& text : texts) EXPECT_FALSE(Lookup(text, 2000)) << text.substr(0, 60);
  EXPECT_FALSE(StaffTokens(*reg_)[0].lastUsed);
}

TEST_P(StaffTest, ARevokedTokenFailsItsNextLookupAndFreesItsName) {
  const std::string first = Add("carol", StaffRole::kStaff);
  try {
    Add("carol", StaffRole::kViewer);
    ADD_FAILURE() << "a name in use taken again";
  } catch (const RegisterRefusal& refusal) {
    EXPECT_EQ(RegisterRefusal::kNameTaken, refusal.What());
  }
  ASSERT_TRUE(Lookup(first, 1100));
  Revoke("carol", 1200);
  EXPECT_FALSE(Lookup(first, 1201));
  try {
    Revoke("carol", 1300);
    ADD_FAILURE() << "revoked twice";
  } catch (const RegisterRefusal& refusal) {
    EXPECT_EQ(RegisterRefusal::kNoSuchToken, refusal.What());
  }
  const std::string second = Add("carol", StaffRole::kViewer, 1400);
  EXPECT_FALSE(Lookup(first, 1500));
  ASSERT_TRUE(Lookup(second, 1500));
  const std::vector<StaffToken> listed = StaffTokens(*reg_);
  ASSERT_EQ(2u, listed.size());
  EXPECT_EQ(1200, listed[0].revoked.value_or(0));
  EXPECT_EQ(StaffRole::kViewer, listed[1].role);
}

TEST_P(StaffTest, ASessionEndsAfterEightHoursIdleAtSignOutOrWithItsToken) {
  const std::string token = Add("dave", StaffRole::kStaff);
  const StaffToken who = *Lookup(token, 1000);
  auto start = [&](int64_t now) {
    std::string id;
    reg_->Transaction(true, [&] { id = StartStaffSession(*reg_, who, now); });
    return id;
  };
  const std::string idle = start(10000);
  ASSERT_TRUE(IsStaffSecretText(idle));
  // Each use moves the idle clock; 8 h after the last use to the second, gone.
  ASSERT_TRUE(Session(idle, 10000 + kStaffSessionIdleSeconds - 1));
  const int64_t used = 10000 + kStaffSessionIdleSeconds - 1;
  EXPECT_TRUE(Session(idle, used + kStaffSessionIdleSeconds - 1));
  const std::string lapsed = start(20000);
  EXPECT_FALSE(Session(lapsed, 20000 + kStaffSessionIdleSeconds));
  EXPECT_FALSE(Session(lapsed, 20001)) << "a lapsed session came back";

  const std::string a = start(30000), b = start(30000);
  EXPECT_NE(a, b);
  reg_->Transaction(true, [&] { EndStaffSession(*reg_, a); });
  EXPECT_FALSE(Session(a, 30001));
  EXPECT_TRUE(Session(b, 30001));
  reg_->Transaction(true, [&] { EndStaffSession(*reg_, "no such session"); });
  // A live session's id with one character changed, still of the one form.
  std::string nearMiss = b;
  nearMiss[20] = nearMiss[20] == 'A' ? 'B' : 'A';
  ASSERT_TRUE(IsStaffSecretText(nearMiss));
  EXPECT_FALSE(Session(nearMiss, 30001)) << "a near miss of a live session's id";
  Revoke("dave", 30002);
  EXPECT_FALSE(Session(b, 30003));
  EXPECT_EQ(std::string::npos, EveryText().find(b.substr(0, 20)));
}

// A use is written only when the recorded one is a minute old: reads stay
// reads. The idle end is then counted from the recorded use.
TEST_P(StaffTest, UsesAreRecordedAtMostOnceAMinute) {
  const std::string token = Add("fay", StaffRole::kStaff);
  ASSERT_TRUE(Lookup(token, 2000));
  ASSERT_TRUE(Lookup(token, 2000 + kStaffUseGrainSeconds - 1));
  EXPECT_EQ(2000, StaffTokens(*reg_)[0].lastUsed.value_or(0));
  ASSERT_TRUE(Lookup(token, 2000 + kStaffUseGrainSeconds));
  EXPECT_EQ(2000 + kStaffUseGrainSeconds, StaffTokens(*reg_)[0].lastUsed.value_or(0));

  const StaffToken who = *Lookup(token, 3000);
  std::string id;
  reg_->Transaction(true, [&] { id = StartStaffSession(*reg_, who, 3000); });
  std::optional<StaffSessionRecord> found;
  reg_->Transaction(false, [&] { found = FindStaffSession(*reg_, id); });
  ASSERT_TRUE(found);
  EXPECT_FALSE(StaffSessionNeedsWrite(*found, 3000 + kStaffUseGrainSeconds - 1));
  EXPECT_TRUE(StaffSessionNeedsWrite(*found, 3000 + kStaffUseGrainSeconds));
  ASSERT_TRUE(Session(id, 3000 + kStaffUseGrainSeconds - 1));  // not written: still 3000
  EXPECT_FALSE(Session(id, 3000 + kStaffSessionIdleSeconds));
}

TEST(StaffCsrf, IsTheSessionsOwnAndComparedWhole) {
  const std::string session = NewStaffSecret(), other = NewStaffSecret();
  const std::string csrf = StaffCsrfToken(session);
  EXPECT_TRUE(IsStaffSecretText(csrf));
  EXPECT_EQ(csrf, StaffCsrfToken(session));
  EXPECT_TRUE(StaffCsrfMatches(session, csrf));
  std::string flipped = csrf;
  flipped.back() = flipped.back() == 'A' ? 'E' : 'A';
  for (const std::string& typed :
       {std::string(), csrf.substr(0, 42), csrf + "A", flipped, StaffCsrfToken(other), session})
    EXPECT_FALSE(StaffCsrfMatches(session, typed)) << typed;
}

TEST_P(StaffTest, TheAuditIsPagedNewestFirstBySinceAndByMachine) {
  reg_->Transaction(true, [&] {
    for (int i = 0; i < 7; ++i) {
      AuditEntry entry;
      entry.time = 100 + i * 10;
      entry.actor = "erin";
      entry.action = "revoke licence";
      if (i % 2 == 0) entry.machine = 5;
      if (i == 4) entry.serial = "0123456789abcdef0123456789abcdef";
      entry.detail = "host <WS-\xC9> \\ retired";  // any bytes, kept as they were
      RecordAudit(*reg_, entry);
    }
  });
  auto ids = [&](const AuditQuery& query) {
    std::vector<int64_t> times;
    for (const AuditEntry& e : Audit(*reg_, query)) times.push_back(e.time);
    return times;
  };
  AuditQuery all;
  EXPECT_EQ(std::vector<int64_t>({160, 150, 140, 130, 120, 110, 100}), ids(all));
  AuditQuery page;
  page.limit = 3;
  const std::vector<AuditEntry> first = Audit(*reg_, page);
  ASSERT_EQ(3u, first.size());
  page.before = first.back().id;
  EXPECT_EQ(std::vector<int64_t>({130, 120, 110}), ids(page));
  AuditQuery since;
  since.since = 140;
  EXPECT_EQ(std::vector<int64_t>({160, 150, 140}), ids(since));
  AuditQuery machine;
  machine.machine = 5;
  machine.since = 110;
  EXPECT_EQ(std::vector<int64_t>({160, 140, 120}), ids(machine));
  const AuditEntry oldest = Audit(*reg_, all).back();
  EXPECT_EQ("erin", oldest.actor);
  EXPECT_EQ("host <WS-\xC9> \\ retired", oldest.detail);
  EXPECT_EQ(5, oldest.machine.value_or(0));
  EXPECT_FALSE(oldest.entitlement);
  EXPECT_EQ("0123456789abcdef0123456789abcdef", Audit(*reg_, since).back().serial.value_or(""));
}

// A version 4 register comes forward in one transaction: its rows kept, the
// new tables and columns there; a step that fails leaves it at version 4.
TEST_P(StaffTest, AVersion4RegisterComesForwardInOneTransaction) {
  for (bool failing : {false, true}) {
    const std::string location = NewRegisterLocation(GetParam(), "tallyvar_staff_v4");
    {
      std::unique_ptr<Database> db = GetParam() == Engine::kSqlite ? OpenSqlite(location) : OpenPostgres(location);
      CreateSchemaAt(*db, 4);
      db->Run(
          "INSERT INTO entitlements (customer, product, machines, features, tolerate, max_transfers, code_digest,"
          " code_tail, created, activations) VALUES ('Old', 'Reports', 2, '', 1, 1, 'd', 'TAIL', 1, 0)");
      // A table of the next version's name already there: its step fails.
      if (failing) db->Run("CREATE TABLE staff_audit (id INTEGER)");
    }
    if (failing) {
      EXPECT_ANY_THROW(Register::Open(location, RegisterAccess::kWrite));
    } else {
      std::unique_ptr<Register> reg = Register::Open(location, RegisterAccess::kWrite);
      std::string token;
      reg->Transaction(true, [&] { token = CreateStaffToken(*reg, "frank", StaffRole::kViewer, 5); });
      EXPECT_TRUE(StaffTokenOf(*reg, token, 6));
    }
    std::unique_ptr<Database> db = GetParam() == Engine::kSqlite ? OpenSqlite(location) : OpenPostgres(location);
    EXPECT_EQ(failing ? 4 : kRegisterSchemaVersion, SchemaVersion(*db)) << failing;
    EXPECT_EQ(!failing, db->HasTable("staff_tokens")) << failing;
    EXPECT_EQ(!failing, db->HasTable("staff_sessions")) << failing;
    const SqlRows rows = db->Run("SELECT customer, code_tail FROM entitlements");
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ("TAIL", rows[0][1].value_or(""));
    if (!failing) {
      EXPECT_EQ("0", db->Run("SELECT transfers FROM entitlements")[0][0].value_or(""));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothEngines, StaffTest, ::testing::Values(Engine::kSqlite, Engine::kPostgres),
                         [](const ::testing::TestParamInfo<Engine>& info) { return EngineTestName(info.param); });

}  // namespace
