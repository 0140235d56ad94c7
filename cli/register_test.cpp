// The register's subcommands in process, on both engines: a real SQLite file
// and a real PostgreSQL server started for these tests (register/testing).
// One table of steps (the vendor's day and its refusals) runs on each.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/testing/command_testing.h"
#include "licence/ed25519.h"
#include "licence/revocation.h"
#include "register/register.h"
#include "register/schema.h"
#include "register/testing/pgserver.h"

using namespace tallyvar::licence;

namespace {

PgServer* server = nullptr;

class ServerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { server = new PgServer(); }
  void TearDown() override {
    delete server;
    server = nullptr;
  }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

std::string Scratch() {
  static int n = 0;
  return ::testing::TempDir() + "tallyvar_register_" + std::to_string(getpid()) + "_" + std::to_string(++n);
}

// A fresh register's location on the engine.
std::string NewRegister(Engine engine) {
  if (engine == Engine::kSqlite) return Scratch() + ".sqlite";
  return server->NewDatabase();
}

std::string Request(const std::string& name, const std::vector<std::pair<std::string, std::string>>& keys) {
  return WriteFile("register_" + std::to_string(getpid()) + "_" + name, SealedKeys(keys));
}

std::vector<std::pair<std::string, std::string>> RequestFacts(const char* guid, const char* host, const char* key,
                                                       const char* mac) {
  return {{"host.fpguid", guid}, {"host.fpdate", "20270301-101500"}, {"host.hostname", host},
          {"host.productkey", key}, {"host.macaddress", mac}};
}

// A vendor key made for this run, never kept.
std::string VendorKey() {
  static std::string path;
  if (path.empty()) {
    Ed25519PrivateKey key;
    EXPECT_TRUE(Ed25519PrivateKey::Generate(&key));
    path = Scratch() + ".key";
    std::ofstream(path) << key.Pem(nullptr);
  }
  return path;
}

class RegisterCommands : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    if (GetParam() == Engine::kPostgres) {
      ASSERT_TRUE(server && !server->Uri().empty()) << "no PostgreSQL server";
    }
    db_ = NewRegister(GetParam());
  }
  CommandRun Run(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin() + 2, {"--db", db_});
    return Invoke(args, input);
  }
  std::string db_;
};

struct Step {
  std::vector<std::string> args;  // after "register SUB", before --db
  int code;
  const char* out;  // a text standard output must hold ("" for any)
  const char* err;  // a text standard error must hold ("" for any)
};

TEST_P(RegisterCommands, TheVendorsDay) {
  const std::string a = Request("a", RequestFacts("{A1}", "WS-01", "00330-80000-00000-AA123", "001A2B3C4D5E"));
  const std::string a2 = Request("a2", RequestFacts("{A2}", "WS-01", "00330-80000-00000-AA123", "02005E102030"));
  const std::string b = Request("b", RequestFacts("{B1}", "WS-02", "00330-80000-00000-AA123", "00BBBBBBBBBB"));
  const std::string c = Request("c", RequestFacts("{C1}", "WS-03", "00330-80000-00000-CC777", "00CCCCCCCCCC"));
  const std::string d = Request("d", RequestFacts("{D1}", "WS-04", "00330-80000-00000-DD444", "00DDDDDDDDDD"));
  // b shares a's (volume) product key, but two facts differ: another
  // machine. This one shares two facts with each: it matches both.
  const std::string both = Request("both", RequestFacts("{X1}", "WS-01", "00330-80000-00000-AA123", "00BBBBBBBBBB"));
  // Two machines whose collector could read neither product key nor MAC:
  // the placeholder is no value, so they share nothing.
  const std::string na1 = Request("na1", RequestFacts("{N1}", "WS-20", "n/a", "n/a"));
  const std::string na2 = Request("na2", RequestFacts("{N2}", "WS-21", "n/a", "n/a"));
  const std::string e = Request("e", RequestFacts("{E1}", "WS-05", "00330-80000-00000-EE555", "00EEEEEEEEEE"));
  const std::string badCrc = WriteFile("register_bad", SealedKeys(RequestFacts("{Z}", "Z", "Z", "Z")).substr(0, 40) + "AAAA");
  const std::string key = VendorKey();
  const std::vector<std::string> terms = {"--key", key, "--product", "Reports", "--customer", "Acme", "--days", "30"};
  auto issue = [&](std::vector<std::string> more) {
    std::vector<std::string> args = terms;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const Step steps[] = {
      {{"register", "add", "--customer", "Acme", "--product", "Reports", a}, 0, ": new machine 1, request 1\n", ""},
      {{"register", "add", a2}, 0, ": known machine 1, request 2\n  changed   host.macaddress=001A2B3C4D5E -> 02005E102030\n", ""},
      {{"register", "add", a2}, 0, ": same request as request 2, machine 1\n", ""},
      {{"register", "add", b}, 0, "new machine 2", ""},
      {{"register", "add", both}, 0, "ambiguous, request 4 matches machines 1, 2; attached to none", ""},
      {{"register", "add", badCrc}, 2, "", "register_bad: Codec Error"},
      {{"register", "find", a}, 0, "machine 1 ", ""},
      {{"register", "find", c}, 1, "no registered machine matches\n", ""},
      {{"register", "issue", a}, 64, "", "--key PREFIX.key is needed"},
      {{"register", "revocations", "--key", key}, 64, "", "--output FILE is needed"},
      {{"register", "issue"}, 0, "", "machine 1, seat new"},
      {{"register", "issue"}, 0, "", "machine 1, seat reissue"},
      {{"register", "issue"}, 43, "", "allows 1 machine, all in use (machine 1)"},
      {{"register", "issue"}, 42, "", "matches machines 1, 2"},
      {{"register", "issue"}, 0, "", "machine 3, seat new"},
      {{"register", "issue"}, 44, "", "allows 0 transfers"},
      {{"register", "issue"}, 0, "", "machine 2, seat transfer"},
      {{"register", "issue"}, 44, "", "holds no seat"},
      {{"register", "history", "1"}, 0, "request 2 known\n", ""},
      {{"register", "history", "99"}, 41, "", "no machine 99"},
      {{"register", "history", "--json", "99"}, 41, "{\"status\":\"no-record\",\"code\":41,", "no machine 99"},
      {{"register", "list", "--customer", "Acme"}, 0, "retired", ""},
      {{"register", "revoke", "0123456789abcdef0123456789abcdef"}, 41, "", "no licence has the serial"},
      {{"register", "add", na1}, 0, "new machine", ""},
      {{"register", "add", na2}, 0, "new machine", ""},
      // --machine picks among the machines a request matches, never another.
      {{"register", "add", "--machine", "1", e}, 41, "", "the request does not match it"},
  };
  // The issue steps' own arguments, in order.
  const std::vector<std::vector<std::string>> issues = {
      issue({a}),                                        // a's machine takes the one seat
      issue({a2}),                                       // the same machine, changed: free
      issue({b}),                                        // a second machine: the limit
      issue({"--machines", "2", both}),                  // two machines match: which?
      issue({"--machines", "2", c}),                     // a second seat
      issue({"--max-transfers", "0", "--transfer", "1", b}),  // no transfers allowed
      issue({"--max-transfers", "1", "--transfer", "1", b}),  // one allowed: b takes a's seat
      issue({"--transfer", "1", d}),                     // machine 1 holds no seat any more
  };
  size_t nextIssue = 0;
  for (const Step& step : steps) {
    std::vector<std::string> args = step.args;
    if (args[1] == "issue" && args.size() == 2) {
      args.insert(args.end(), issues[nextIssue].begin(), issues[nextIssue].end());
      ++nextIssue;
    }
    const CommandRun run = Run(args);
    std::string shown;
    for (const std::string& arg : args) shown += arg + " ";
    EXPECT_EQ(step.code, run.code) << shown << "\n" << run.out << run.err;
    EXPECT_NE(std::string::npos, run.out.find(step.out)) << shown << "\n" << run.out;
    EXPECT_NE(std::string::npos, run.err.find(step.err)) << shown << "\n" << run.err;
  }
  EXPECT_EQ(issues.size(), nextIssue);
  // The licences of machine 1 went with its seat; revoking one of b's.
  const CommandRun listed = Run({"register", "list", "--json"});
  EXPECT_NE(std::string::npos, listed.out.find("\"seat\":\"transfer\",\"revoked\":null")) << listed.out;
  const size_t at = listed.out.find("\"seat\":\"transfer\"");
  const size_t serial = listed.out.rfind("\"serial\":\"", at) + 10;
  const std::string transferred = listed.out.substr(serial, 32);
  EXPECT_EQ(0, Run({"register", "revoke", transferred}).code);
  EXPECT_NE(std::string::npos, Run({"register", "list"}).out.find(transferred + " issued "));
  EXPECT_EQ(std::string::npos, Run({"register", "list", "--json"}).out.find("\"revoked\":null}]}\n{\"machine\":3"))
      << "machine 2's licence is revoked";

  // The signed list carries every revoked licence: machine 1's two, gone with
  // its seat, and the one revoked by hand. The licences name the key by id.
  const std::string listPath = Scratch();
  const CommandRun written = Run({"register", "revocations", "--key", key, "-o", listPath, "--now", "20270101-000000"});
  ASSERT_EQ(0, written.code) << written.err;
  std::ifstream in(listPath);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  RevocationList list;
  ASSERT_EQ(RevocationReadCode::kRead, ReadRevocationList(text, &list)) << text;
  const std::string all = Run({"register", "list", "--json"}).out;
  size_t revoked = 0;
  for (size_t at = all.find("\"revoked\":"); at != std::string::npos; at = all.find("\"revoked\":", at + 1))
    if (all.compare(at + 10, 4, "null") != 0) ++revoked;
  EXPECT_EQ(3u, revoked) << all;
  EXPECT_EQ(revoked, list.serials.size()) << text;
  EXPECT_NE(list.serials.end(), std::find(list.serials.begin(), list.serials.end(), transferred)) << text;
  EXPECT_NE(std::string::npos, all.find("\"key\":\"" + list.keyId + "\"")) << all;
}

TEST_P(RegisterCommands, EachLineIsOneRequestAndTheTextsAreEscaped) {
  std::string input = SealedKeys(RequestFacts("{E1}", "HOST\x1b[2J\n", "K-12345", "00EEEEEEEEEE")) + "\n\n";
  input += "not a sealed text\n";
  input += SealedKeys(RequestFacts("{E1}", "HOST\x1b[2J\n", "K-12345", "00EEEEEEEEEE")) + "\n";
  const CommandRun added = Run({"register", "add", "--each"}, input);
  EXPECT_EQ(10, added.code) << added.err;
  EXPECT_EQ("text 1: new machine 1, request 1\ntext 3: error 2 Codec Error\ntext 4: same request as request 1, machine 1\n",
            added.out);
  EXPECT_NE(std::string::npos, added.err.find(": 3 texts: 1 new machines, 0 known, 1 sent before, 0 ambiguous, 1 unreadable\n"))
      << added.err;
  const CommandRun listed = Run({"register", "list"});
  EXPECT_NE(std::string::npos, listed.out.find("host.hostname=HOST\\x1B[2J\\x0A\n")) << listed.out;
  EXPECT_NE(std::string::npos, listed.out.find("host.productkey=...12345\n")) << listed.out;
}

TEST_P(RegisterCommands, TheProductKeyIsKeptAsADigestUnderTheRegistersKey) {
  const std::string a = Request("pk", RequestFacts("{P1}", "WS-P", "00330-SECRET-PRODUCT-KEY", "00PPPPPPPPPP"));
  ASSERT_EQ(0, Run({"register", "add", a}).code);
  std::unique_ptr<Register> reg = Register::Open(db_);
  const SqlRows rows = reg->Db().Run("SELECT productkey_digest, productkey_tail FROM machines");
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ(64u, rows[0][0]->size());
  EXPECT_EQ("-KEY", rows[0][1]->substr(1));
  const SqlRows facts = reg->Db().Run("SELECT name FROM request_facts WHERE name = $1", {"host.productkey"});
  EXPECT_TRUE(facts.empty());
  // Another register keys its digests with another random key.
  std::unique_ptr<Register> other = Register::Open(NewRegister(GetParam()));
  const tallyvar::container::Keys keyOnly = {{"host.productkey", "00330-SECRET-PRODUCT-KEY"}};
  EXPECT_EQ(*rows[0][0], *reg->Identity(keyOnly).values[1]);
  EXPECT_NE(*rows[0][0], *other->Identity(keyOnly).values[1]);
}

TEST_P(RegisterCommands, AnOlderRegisterIsBroughtForwardANewerOneRefusedUntouched) {
  {
    std::unique_ptr<Database> db = GetParam() == Engine::kSqlite ? OpenSqlite(db_) : OpenPostgres(db_);
    CreateSchemaAt(*db, 1);
    db->Run("INSERT INTO machines (customer, hostname, first_seen, last_seen) VALUES ($1, $2, 1, 1)",
            {"Old", "WS-OLD"});
  }
  const CommandRun listed = Run({"register", "list"});
  EXPECT_EQ(0, listed.code) << listed.err;
  EXPECT_NE(std::string::npos, listed.out.find("customer=Old")) << listed.out;
  {
    std::unique_ptr<Database> db = GetParam() == Engine::kSqlite ? OpenSqlite(db_) : OpenPostgres(db_);
    EXPECT_EQ(kRegisterSchemaVersion, SchemaVersion(*db));
    db->Run("UPDATE register_schema SET version = $1", {kRegisterSchemaVersion + 1});
  }
  const std::string a = Request("newer", RequestFacts("{N1}", "WS-N", "K-N", "00NNNNNNNNNN"));
  const CommandRun refused = Run({"register", "add", a});
  EXPECT_EQ(40, refused.code);
  EXPECT_NE(std::string::npos, refused.err.find("was made by a newer tallyvar (register version " +
                                                 std::to_string(kRegisterSchemaVersion + 1) + "; this one reads up to " +
                                                 std::to_string(kRegisterSchemaVersion) + "); nothing was changed"))
      << refused.err;
  std::unique_ptr<Database> db = GetParam() == Engine::kSqlite ? OpenSqlite(db_) : OpenPostgres(db_);
  EXPECT_EQ(kRegisterSchemaVersion + 1, SchemaVersion(*db));
  EXPECT_EQ("0", *db->Run("SELECT count(*) FROM requests")[0][0]);
}

INSTANTIATE_TEST_SUITE_P(Engines, RegisterCommands, ::testing::Values(Engine::kSqlite, Engine::kPostgres),
                         [](const ::testing::TestParamInfo<Engine>& info) {
                           return info.param == Engine::kSqlite ? "Sqlite" : "Postgres";
                         });

// SQLite only: the file itself.
TEST(RegisterFile, IsCreatedForItsOwnerAloneWhereTheEnvironmentSays) {
  const std::string home = Scratch();
  ASSERT_EQ(0, setenv("HOME", home.c_str(), 1));
  ASSERT_EQ(0, unsetenv("TALLYVAR_REGISTER"));
  ASSERT_EQ(0, setenv("XDG_DATA_HOME", "", 1));
  EXPECT_EQ(home + "/.local/share/tallyvar/register.sqlite", RegisterLocation(nullptr));
  // Looking up makes no register; a command that writes does.
  const CommandRun lookUp = Invoke({"register", "list"});
  EXPECT_EQ(40, lookUp.code);
  EXPECT_NE(std::string::npos, lookUp.err.find("no register here")) << lookUp.err;
  struct stat info;
  EXPECT_NE(0, stat((home + "/.local/share/tallyvar/register.sqlite").c_str(), &info));
  EXPECT_EQ(41, Invoke({"register", "revoke", "0123456789abcdef0123456789abcdef"}).code);
  ASSERT_EQ(0, stat((home + "/.local/share/tallyvar/register.sqlite").c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 0777);
  ASSERT_EQ(0, setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1));
  EXPECT_EQ(home + "/data/tallyvar/register.sqlite", RegisterLocation(nullptr));
  ASSERT_EQ(0, setenv("TALLYVAR_REGISTER", (home + "/env.sqlite").c_str(), 1));
  EXPECT_EQ(home + "/env.sqlite", RegisterLocation(nullptr));
  const std::string given = "given.sqlite";
  EXPECT_EQ(given, RegisterLocation(&given));
  unsetenv("TALLYVAR_REGISTER");
}

TEST(RegisterFile, AForeignOrDamagedFileIsRefusedClearly) {
  const std::string text = Scratch();
  std::ofstream(text) << "just some text, not a database at all; long enough to have a header's worth of bytes\n";
  const std::string other = Scratch();
  {
    std::unique_ptr<Database> db = OpenSqlite(other);
    db->Run("CREATE TABLE accounts (name TEXT)");
  }
  // A register whose pages were overwritten past the header.
  const std::string damaged = Scratch();
  ASSERT_EQ(41, Invoke({"register", "revoke", "--db", damaged, "0123456789abcdef0123456789abcdef"}).code);
  {
    std::fstream file(damaged, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(100);
    const std::string junk(8000, '\x5a');
    file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  const struct {
    std::string path;
    const char* says;
  } cases[] = {
      {text, "is not an SQLite database"},
      {other, "is a database, but not a register"},
      {damaged, "damaged"},
      {text + "/\x01/x.sqlite", "its folder cannot be created"},
  };
  for (const auto& c : cases) {
    const CommandRun run = Invoke({"register", "revoke", "--db", c.path, "0123456789abcdef0123456789abcdef"});
    EXPECT_EQ(40, run.code) << c.path << ": " << run.err;
    EXPECT_NE(std::string::npos, run.err.find(c.says)) << c.path << ": " << run.err;
    EXPECT_EQ(std::string::npos, run.err.find('\x01')) << "escaped";
  }
}

TEST(RegisterLocationKind, PostgresIsAUriOrAKeywordString) {
  const struct {
    const char* location;
    bool postgres;
  } cases[] = {
      {"postgresql://vendor@db.example/register", true},
      {"postgres://db/register", true},
      {"host=db dbname=register", true},
      {"dbname = register", true},
      {"host=/run/postgresql dbname=register", true},
      {"register=1.sqlite", false},
      {"register.sqlite", false},
      {"/srv/a=b/register.sqlite", false},
      {"=x", false},
      {"Host=db", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.postgres, IsPostgresLocation(c.location)) << c.location;
}

}  // namespace
