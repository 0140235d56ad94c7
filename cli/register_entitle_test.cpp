// register entitle and entitlements in process on an SQLite file: the code
// printed once on a line of its own (or as JSON), the listing with seats and
// only the code's tail, ending one by its tail, and the refusals' codes. And
// the desk's error names, held to the exit code table where they claim one.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/exitcodes.h"
#include "cli/testing/command_testing.h"
#include "desk/answers.h"
#include "register/activationcode.h"

namespace {

class EntitleCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    db_ = ::testing::TempDir() + "tallyvar_entitle_" + std::to_string(getpid()) + "_" + std::to_string(++n) +
          ".sqlite";
  }
  CommandRun Run(std::vector<std::string> args) {
    args.insert(args.begin() + 2, {"--db", db_});
    return Invoke(args);
  }
  std::string db_;
};

TEST_F(EntitleCommands, PrintTheCodeOnceAndListOnlyItsTail) {
  const CommandRun made = Run({"register", "entitle", "--customer", "Example Ltd", "--product", "Reports",
                               "--machines", "2", "--days", "365", "--features", "print,export"});
  ASSERT_EQ(0, made.code) << made.err;
  ASSERT_EQ('\n', made.out.back());
  const std::string grouped = made.out.substr(0, made.out.size() - 1);
  std::string canonical;
  ASSERT_EQ(CodeReadCode::kRead, ReadActivationCode(grouped, &canonical)) << made.out;
  EXPECT_EQ(GroupedActivationCode(canonical), grouped);
  EXPECT_EQ(std::string::npos, made.err.find(canonical.substr(0, 4))) << made.err;

  const CommandRun json = Run({"register", "entitle", "--customer", "Other plc", "--product", "Reports",
                               "--machines", "1", "--expires", "2031-06-30", "--json"});
  ASSERT_EQ(0, json.code) << json.err;
  const nlohmann::json object = nlohmann::json::parse(json.out);
  ASSERT_TRUE(object["code"].is_string());
  EXPECT_EQ(CodeReadCode::kRead, ReadActivationCode(object["code"].get<std::string>(), &canonical));

  const CommandRun listed = Run({"register", "entitlements"});
  ASSERT_EQ(0, listed.code) << listed.err;
  EXPECT_NE(std::string::npos, listed.out.find("code ...-" + grouped.substr(grouped.size() - 4) + " seats 0 of 2 days 365 customer=Example Ltd"))
      << listed.out;
  EXPECT_NE(std::string::npos, listed.out.find("seats 0 of 1 expires 20310630-235959 customer=Other plc"))
      << listed.out;
  EXPECT_EQ(std::string::npos, listed.out.find(grouped.substr(0, 9))) << listed.out;
  const CommandRun mine = Run({"register", "entitlements", "--customer", "Other plc", "--json"});
  ASSERT_EQ(0, mine.code);
  const nlohmann::json entitlement = nlohmann::json::parse(mine.out);
  EXPECT_EQ("Other plc", entitlement["customer"]);
  EXPECT_EQ(0, entitlement["seats_used"]);
  EXPECT_EQ(1, entitlement["seats"]);

  std::string tail = grouped.substr(grouped.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const CommandRun ended = Run({"register", "entitle", "--revoke", tail});
  ASSERT_EQ(0, ended.code) << ended.err;
  EXPECT_NE(std::string::npos, Run({"register", "entitlements"}).out.find(" ended ")) << ended.out;
}

TEST_F(EntitleCommands, RefuseWhatCannotBeAnEntitlement) {
  const struct {
    std::vector<std::string> args;
    int code;
    const char* words;
  } cases[] = {
      {{"--product", "Reports", "--machines", "1", "--days", "30"}, kExitUsage, "--customer NAME is needed"},
      {{"--customer", "A", "--product", "Reports", "--machines", "1"}, kExitUsage, "exactly one of --days and --expires"},
      {{"--customer", "A", "--product", "Reports", "--machines", "1", "--days", "1", "--expires", "2031-01-01"},
       kExitUsage, "exactly one of --days and --expires"},
      {{"--customer", "A", "--product", "Reports", "--days", "1"}, kExitUsage, "--machines N is needed"},
      {{"--customer", "Caf\xC3\xA9", "--product", "Reports", "--machines", "1", "--days", "1"}, kExitUsage,
       "printable ASCII"},
      {{"--customer", "A", "--product", "Reports", "--machines", "1", "--days", "1", "--features", "Not A Name"},
       kExitUsage, "--features takes NAME"},
      {{"--customer", "A", "--product", "Reports", "--machines", "1", "--expires", "2001-01-01"}, kExitUsage,
       "in the past"},
      {{"--revoke", "ABCD", "--customer", "A"}, kExitUsage, "--revoke takes no terms"},
      // Ending one changes a register that must exist: a mistyped --db makes none.
      {{"--revoke", "ZZZZ"}, kExitRegister, "no register here"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"register", "entitle"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CommandRun run = Run(args);
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    EXPECT_EQ(c.code, run.code) << shown << run.err;
    EXPECT_NE(std::string::npos, run.err.find(c.words)) << shown << run.err;
    EXPECT_TRUE(run.out.empty()) << shown << run.out;
  }
  ASSERT_EQ(0, Run({"register", "entitle", "--customer", "A", "--product", "Reports", "--machines", "1", "--days",
                    "1"}).code);
  const CommandRun unknown = Run({"register", "entitle", "--revoke", "ZZZZ"});
  EXPECT_EQ(kExitRegisterRecord, unknown.code) << unknown.err;
  EXPECT_NE(std::string::npos, unknown.err.find("no entitlement has that code")) << unknown.err;
}

TEST(DeskErrors, NamesSharedWithTheExitCodesAreTheirs) {
  // The desk's names that stand for an exit code's condition.
  const std::vector<std::pair<std::string, int>> shared = {
      {"codec", kExitCodecError},      {"crc", kExitCrcError},
      {"markers", kExitWrongMarkers},    {"document", kExitXmlError},     {"no-record", kExitRegisterRecord},
      {"seat-limit", kExitSeatLimit},    {"ambiguous", kExitAmbiguous},   {"licence-terms", kExitLicenceTerms},
      {"register", kExitRegister},      {"transfer", kExitTransferRefused},
  };
  for (const auto& [name, code] : shared) {
    bool inDesk = false;
    for (size_t i = 0; i < kDeskErrorCount; ++i) inDesk = inDesk || name == kDeskErrors[i].name;
    EXPECT_TRUE(inDesk) << name;
    ASSERT_NE(nullptr, FindExitCode(code)) << name;
    EXPECT_EQ(name, FindExitCode(code)->name) << name;
  }
  // And no other desk name passes for an exit code's.
  for (size_t i = 0; i < kDeskErrorCount; ++i) {
    bool isShared = false;
    for (const auto& entry : shared) isShared = isShared || entry.first == kDeskErrors[i].name;
    if (isShared) continue;
    for (size_t e = 0; e < kExitCodeCount; ++e) EXPECT_STRNE(kExitCodes[e].name, kDeskErrors[i].name);
  }
}

}  // namespace
