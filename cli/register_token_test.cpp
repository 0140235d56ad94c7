// register token add|list|revoke and register audit in process, on both
// engines: the token printed once on a line of its own (or as JSON), never
// listed; a name in use refused; revoking audited with the command line as
// its actor; the audit by date and with every outside text escaped.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/exitcodes.h"
#include "cli/testing/command_testing.h"
#include "register/staff.h"
#include "register/staffsecrets.h"
#include "register/testing/pgenvironment.h"

namespace {

class TokenCommands : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    db_ = NewRegisterLocation(GetParam(), "tallyvar_tokens");
    ASSERT_FALSE(db_.empty()) << "no PostgreSQL server";
  }
  CommandRun Run(std::vector<std::string> args) {
    args.insert(args.begin() + (args[1] == "token" ? 3 : 2), {"--db", db_});
    return Invoke(args);
  }
  std::string db_;
};

TEST_P(TokenCommands, ATokenIsPrintedOnceNeverListedAndItsChangesAudited) {
  const CommandRun made =
      Run({"register", "token", "add", "--name", "alice", "--role", "staff", "--now", "2027-03-01"});
  ASSERT_EQ(0, made.code) << made.err;
  ASSERT_EQ('\n', made.out.back());
  const std::string token = made.out.substr(0, made.out.size() - 1);
  EXPECT_TRUE(IsStaffTokenText(token)) << "the output is the token alone";
  EXPECT_NE(std::string::npos, made.err.find("shown only this once")) << made.err;
  EXPECT_EQ(std::string::npos, made.err.find(token.substr(4))) << made.err;

  const CommandRun json = Run({"register", "token", "add", "--name", "bob", "--role", "viewer", "--json"});
  ASSERT_EQ(0, json.code) << json.err;
  const std::string bobs = nlohmann::json::parse(json.out)["token"].get<std::string>();
  EXPECT_TRUE(IsStaffTokenText(bobs));
  {
    std::unique_ptr<Register> reg = Register::Open(db_, RegisterAccess::kWrite);
    EXPECT_EQ("alice", StaffTokenOf(*reg, token, 100)->name);
    EXPECT_EQ(StaffRole::kViewer, StaffTokenOf(*reg, bobs, 100)->role);
  }

  const CommandRun taken = Run({"register", "token", "add", "--name", "alice", "--role", "viewer"});
  EXPECT_EQ(kExitExists, taken.code) << taken.err;
  EXPECT_TRUE(taken.out.empty()) << taken.out;

  const CommandRun listed = Run({"register", "token", "list"});
  ASSERT_EQ(0, listed.code) << listed.err;
  EXPECT_NE(std::string::npos,
            listed.out.find("token role staff created 20270301-000000 last used 19700101-000140 name=alice\n"))
      << listed.out;
  EXPECT_EQ(std::string::npos, listed.out.find(token.substr(4, 10))) << listed.out;

  const CommandRun revoked = Run({"register", "token", "revoke", "alice", "--now", "2027-03-02"});
  ASSERT_EQ(0, revoked.code) << revoked.err;
  EXPECT_EQ("token revoked 20270302-000000 name=alice\n", revoked.out);
  const CommandRun again = Run({"register", "token", "revoke", "alice"});
  EXPECT_EQ(kExitRegisterRecord, again.code) << again.err;
  {
    std::unique_ptr<Register> reg = Register::Open(db_, RegisterAccess::kWrite);
    EXPECT_FALSE(StaffTokenOf(*reg, token, 200));
  }
  const std::string jsonList = Run({"register", "token", "list", "--json"}).out;
  const nlohmann::json entry = nlohmann::json::parse(jsonList.substr(0, jsonList.find('\n')));
  EXPECT_EQ("alice", entry["name"]);
  EXPECT_EQ("20270302-000000", entry["revoked"]);

  const CommandRun audit = Run({"register", "audit"});
  ASSERT_EQ(0, audit.code) << audit.err;
  EXPECT_NE(std::string::npos, audit.out.find("20270302-000000 revoke token actor=command line\n"
                                              "  detail=token alice (staff)\n"))
      << audit.out;
  EXPECT_NE(std::string::npos, audit.out.find("20270301-000000 create token actor=command line\n")) << audit.out;
  EXPECT_EQ(std::string::npos, audit.out.find(token.substr(4, 10))) << audit.out;
  EXPECT_EQ(std::string::npos, audit.out.find(bobs.substr(4, 10))) << audit.out;
}

TEST_P(TokenCommands, TheAuditIsReadBySinceWithItsTextsEscaped) {
  {
    std::unique_ptr<Register> reg = Register::Open(db_, RegisterAccess::kCreate);
    reg->Transaction(true, [&] {
      // 2027-03-01 and 2027-03-02 at noon; more than a page's worth.
      for (int i = 0; i < 1201; ++i) {
        AuditEntry e;
        e.time = (i < 600 ? 1803902400 : 1803988800) + i;
        e.actor = "carol";
        e.action = "retire machine";
        e.machine = i;
        e.detail = i == 1200 ? "host WS-<script>\n\x1b[2Jfake line" : "seat moved";
        RecordAudit(*reg, e);
      }
    });
  }
  const CommandRun all = Run({"register", "audit", "--json"});
  ASSERT_EQ(0, all.code) << all.err;
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = all.out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(all.out.substr(at, end - at));
  ASSERT_EQ(1201u, lines.size());
  EXPECT_EQ(1200, nlohmann::json::parse(lines.front())["machine"]);
  EXPECT_EQ(0, nlohmann::json::parse(lines.back())["machine"]);

  const CommandRun since = Run({"register", "audit", "--since", "2027-03-02"});
  ASSERT_EQ(0, since.code) << since.err;
  EXPECT_EQ(601u * 2, static_cast<size_t>(std::count(since.out.begin(), since.out.end(), '\n')));
  EXPECT_EQ(0u, since.out.find("20270302-122000 retire machine machine 1200 actor=carol\n  detail=host WS-<script>"))
      << since.out.substr(0, 200);
  EXPECT_EQ(std::string::npos, since.out.find('\x1b'));
  EXPECT_EQ(std::string::npos, since.out.find("\nfake line"));

  const CommandRun bad = Run({"register", "audit", "--since", "yesterday"});
  EXPECT_EQ(kExitUsage, bad.code) << bad.err;
}

TEST_P(TokenCommands, RefuseWhatCannotBeAToken) {
  const struct {
    std::vector<std::string> args;
    int code;
    const char* words;
  } cases[] = {
      {{"--name", "alice", "--role", "admin"}, kExitUsage, "--role is viewer or staff"},
      {{"--name", "alice", "--role", "Staff"}, kExitUsage, "--role is viewer or staff"},
      {{"--name", "two words", "--role", "staff"}, kExitUsage, "--name is 1 to 64"},
      {{"--name", std::string(65, 'a'), "--role", "staff"}, kExitUsage, "--name is 1 to 64"},
      {{"--name", "\x1b[2J", "--role", "staff"}, kExitUsage, "--name is 1 to 64"},
      {{"--role", "staff"}, kExitUsage, "--name is 1 to 64"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"register", "token", "add"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CommandRun run = Run(args);
    EXPECT_EQ(c.code, run.code) << c.args[1] << run.err;
    EXPECT_NE(std::string::npos, run.err.find(c.words)) << c.args[1] << run.err;
    EXPECT_EQ(std::string::npos, run.err.find('\x1b')) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
  // Revoking and reading change or read a register that must exist.
  EXPECT_EQ(kExitRegister, Run({"register", "token", "revoke", "alice"}).code);
  EXPECT_EQ(kExitRegister, Run({"register", "audit"}).code);
}

INSTANTIATE_TEST_SUITE_P(BothEngines, TokenCommands, ::testing::Values(Engine::kSqlite, Engine::kPostgres),
                         [](const ::testing::TestParamInfo<Engine>& info) { return EngineTestName(info.param); });

}  // namespace
