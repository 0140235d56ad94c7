// The register's subcommands in process, on both engines: a real SQLite file
// and a real PostgreSQL server started for these tests (register/testing).
// One table of steps (the vendor's day and its refusals) runs on each.
#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/testing/command_testing.h"
#include "licence/ed25519.h"
#include "licence/revocation.h"
#include "register/register.h"
#include "register/schema.h"
#include "register/testing/pgenvironment.h"
#include "register/testing/synthtexts.h"

using namespace tallyvar::licence;

namespace {

std::string Scratch() {
  static int n = 0;
  return ::testing::TempDir() + "tallyvar_register_" + std::to_string(getpid()) + "_" + std::to_string(++n);
}

// A fresh register's location on the engine.
std::string NewRegister(Engine engine) { return NewRegisterLocation(engine, "tallyvar_register_db"); }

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
      ASSERT_TRUE(TestPgServer() && !TestPgServer()->Uri().empty()) << "no PostgreSQL server";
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
  const char* neither = nullptr;  // a text that neither may hold
};

TEST_P(RegisterCommands, TheVendorsDay) {
  const std::string a = Request("a", RequestFacts("{A1}", "WS-01", "00330-80000-00000-AA123", "001A2B3C4D5E"));
  const std::string a2 = Request("a2", RequestFacts("{A2}", "WS-01", "00330-80000-00000-AA123", "02005E102030"));
  const std::string b = Request("b", RequestFacts("{B1}", "WS-01", "00330-80000-00000-BB999", "00BBBBBBBBBB"));
  const std::string c = Request("c", RequestFacts("{C1}", "WS-03", "00330-80000-00000-CC777", "00CCCCCCCCCC"));
  const std::string d = Request("d", RequestFacts("{D1}", "WS-04", "00330-80000-00000-DD444", "00DDDDDDDDDD"));
  // b shares a's host name (two machines may), but two facts differ:
  // another machine. This one shares two facts with each: it matches both.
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
  std::unique_ptr<Register> reg = Register::Open(db_, RegisterAccess::kWrite);
  const SqlRows rows = reg->Db().Run("SELECT productkey_digest, productkey_tail FROM machines");
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ(64u, rows[0][0]->size());
  EXPECT_EQ("-KEY", rows[0][1]->substr(1));
  const SqlRows facts = reg->Db().Run("SELECT name FROM request_facts WHERE name = $1", {"host.productkey"});
  EXPECT_TRUE(facts.empty());
  // Another register keys its digests with another random key.
  std::unique_ptr<Register> other = Register::Open(NewRegister(GetParam()), RegisterAccess::kCreate);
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
  const std::string newer = "was made by a newer tallyvar (register version " +
                            std::to_string(kRegisterSchemaVersion + 1) + "; this one reads up to " +
                            std::to_string(kRegisterSchemaVersion) + "); nothing was changed";
  EXPECT_NE(std::string::npos, refused.err.find(newer)) << refused.err;
  std::unique_ptr<Database> db = GetParam() == Engine::kSqlite ? OpenSqlite(db_) : OpenPostgres(db_);
  EXPECT_EQ(kRegisterSchemaVersion + 1, SchemaVersion(*db));
  EXPECT_EQ("0", *db->Run("SELECT count(*) FROM requests")[0][0]);
}

// The judgement against requests a customer crafts: each scenario starts
// on an empty register. "%NAME" stands for a request file below, "@ISSUE"
// for `issue --key K --product Reports --days 30`.
TEST_P(RegisterCommands, TheJudgementHoldsAgainstCraftedRequests) {
  const char* const kVolumeKey = "W269N-WFGWX-YVC9B-4J6C9-T83GX";  // a published client key
  const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> files = {
      {"a", RequestFacts("{G1}", "HOST-A", "00330-11111-11111-AAAAA", "00AAAAAAAAAA")},
      {"a2", RequestFacts("{G4}", "HOST-A", "00330-11111-11111-AAAAA", "02AAAAAAAAAA")},  // a new network card
      {"b-same-guid", RequestFacts("{G1}", "HOST-B", "00330-22222-22222-BBBBB", "00BBBBBBBBBB")},
      {"b", RequestFacts("{G2}", "HOST-B", "00330-22222-22222-BBBBB", "00BBBBBBBBBB")},
      {"c", RequestFacts("{G3}", "HOST-C", "00330-33333-33333-CCCCC", "00CCCCCCCCCC")},
      {"na1", RequestFacts("n/a", "HOST-N1", "00330-44444-44444-NNNN1", "00N1N1N1N1N1")},
      {"na2", RequestFacts("n/a", "HOST-N2", "00330-55555-55555-NNNN2", "00N2N2N2N2N2")},
      {"clone1", RequestFacts("{C1}", "CLONE-PC", kVolumeKey, "0C0000000001")},
      {"clone2", RequestFacts("{C2}", "CLONE-PC", kVolumeKey, "0C0000000002")},
      {"clone3", RequestFacts("{C3}", "CLONE-PC", kVolumeKey, "0C0000000003")},
      {"shop", RequestFacts("{S1}", "SHOP-PC", "00330-66666-66666-SSSSS", "005555555555")},
      {"other", RequestFacts("{O1}", "SHOP-PC", "00330-66666-66666-SSSSS", "006666666666")},
      {"k1", RequestFacts("{K1}", "HOST-K1", "00330-77777-77777-KKKKK", "00K1K1K1K1K1")},
      {"k2", RequestFacts("{K2}", "HOST-K2", "00330-77777-77777-KKKKK", "00K2K2K2K2K2")},
      {"k1-new-card", RequestFacts("{K3}", "HOST-K1", "00330-77777-77777-KKKKK", "02K1K1K1K1K1")},
  };
  std::map<std::string, std::string> paths;
  for (const auto& file : files) paths["%" + file.first] = Request("judge_" + file.first, file.second);
  const std::string key = VendorKey();
  const struct {
    const char* name;
    std::vector<Step> steps;
  } scenarios[] = {
      {"an fpguid reused with other facts is a new request",
       {{{"@ISSUE", "--customer", "Acme", "%a"}, 0, "", "machine 1, seat new"},
        {{"@ISSUE", "--customer", "Acme", "%b-same-guid"}, 43, "", "allows 1 machine, all in use (machine 1)"},
        // (PostgreSQL's identities do not roll back: the number is 2 or 3.)
        {{"add", "--customer", "Acme", "%b-same-guid"}, 0,
         "\n  note      host.fpguid was sent before with other facts (request 1)\n", "", "same request"},
        {{"add", "--customer", "Acme", "%a"}, 0, ": same request as request 1, machine 1\n", ""}}},
      {"n/a names no request",
       {{{"add", "--customer", "X", "%na1"}, 0, ": new machine 1, request 1\n", "", "note"},
        {{"add", "--customer", "Y", "%na2"}, 0, ": new machine 2, request 2\n", "", "note"},
        {{"add", "--customer", "X", "%na1"}, 0, ": known machine 1, request 3\n", "", "same request"}}},
      {"a retired machine stays retired",
       {{{"@ISSUE", "--customer", "Acme", "%a"}, 0, "", "machine 1, seat new"},
        {{"@ISSUE", "--customer", "Acme", "--transfer", "1", "%b"}, 0, "", "machine 2, seat transfer"},
        {{"@ISSUE", "--customer", "Acme", "--machines", "2", "%a"}, 0, "", "machine 3, seat new"},
        {{"@ISSUE", "--customer", "Acme", "%c"}, 43, "", "allows 2 machines, all in use (machine 2, 3)"},
        {{"add", "--customer", "Acme", "--machine", "1", "%a2"}, 41, "", "machine 1 is not in use"}}},
      {"--transfer is honoured when a seat is free, refused for a seat holder",
       {{{"@ISSUE", "--customer", "Acme", "--machines", "2", "%a"}, 0, "", "machine 1, seat new"},
        {{"@ISSUE", "--customer", "Acme", "--transfer", "1", "%b"}, 0, "", "machine 2, seat transfer"},
        {{"list"}, 0, " retired ", ""},
        {{"@ISSUE", "--customer", "Acme", "--transfer", "2", "%b"}, 44, "", "machine 2 holds a seat already"}}},
      {"a reissue to changed facts supersedes the earlier licence",
       {{{"@ISSUE", "--customer", "Acme", "%a"}, 0, "", "machine 1, seat new\n"},
        {{"@ISSUE", "--customer", "Acme", "%a2"}, 0, "", "machine 1, seat reissue, supersedes licence "},
        {{"@ISSUE", "--customer", "Acme", "--json", "%a2"}, 0, "\"machine\":1,\"seat\":\"reissue\",\"superseded\":[],", "", "supersedes"},
        {{"list", "--json"}, 0, "\"seat\":\"new\",\"revoked\":\"", ""},
        {{"list", "--json"}, 0, "\"seat\":\"reissue\",\"revoked\":null", ""}}},
      {"clones with a volume key each need a seat",
       {{{"@ISSUE", "--customer", "Shop", "%clone1"}, 0, "", "machine 1, seat new"},
        {{"add", "--customer", "Shop", "%clone3"}, 0,
         ": new machine 2, request 2\n  note      host.productkey is shared by many machines: no evidence\n", ""},
        {{"add", "--customer", "Shop", "--json", "%clone2"}, 0, "\"outcome\":\"new machine\",\"request\":3,\"machine\":3,\"productkey_shared\":true}\n", ""},
        {{"@ISSUE", "--customer", "Shop", "%clone2"}, 43, "", "allows 1 machine"}}},
      {"a retail key that another machine holds is no evidence",
       {{{"add", "--customer", "Acme", "%k1"}, 0, ": new machine 1", ""},
        {{"add", "--customer", "Acme", "%k2"}, 0, ": new machine 2", ""},
        {{"add", "--customer", "Acme", "%k1-new-card"}, 0, ": new machine 3, request 3\n  note      host.productkey is shared", ""}}},
      {"another customer's machine is reported, never joined",
       {{{"add", "--customer", "Shop", "%shop"}, 0, ": new machine 1", ""},
        {{"add", "--customer", "Other", "%other"}, 0,
         ": new machine 2, request 2\n  note      the same machine as machine 1 of another customer (never joined)\n", ""},
        {{"add", "--customer", "Other", "--machine", "1", "%other"}, 0, ": same request as request 2, machine 2\n", ""},
        {{"add", "--customer", "Other", "--machine", "1", "%shop"}, 41, "", "is another customer's"},
        {{"list", "--customer", "Shop"}, 0, "host.macaddress=005555555555\n", ""},
        {{"@ISSUE", "--customer", "Other", "%other"}, 0, "", "machine 2, seat new"}}},
  };
  for (const auto& scenario : scenarios) {
    db_ = NewRegister(GetParam());
    for (const Step& step : scenario.steps) {
      std::vector<std::string> args = {"register"};
      for (const std::string& arg : step.args) {
        if (arg == "@ISSUE") {
          args.insert(args.end(), {"issue", "--key", key, "--product", "Reports", "--days", "30"});
        } else {
          const auto path = paths.find(arg);
          args.push_back(path == paths.end() ? arg : path->second);
        }
      }
      const CommandRun run = Run(args);
      std::string shown = std::string(scenario.name) + ": ";
      for (const std::string& arg : step.args) shown += arg + " ";
      EXPECT_EQ(step.code, run.code) << shown << "\n" << run.out << run.err;
      EXPECT_NE(std::string::npos, run.out.find(step.out)) << shown << "\n" << run.out;
      EXPECT_NE(std::string::npos, run.err.find(step.err)) << shown << "\n" << run.err;
      if (step.neither) {
        EXPECT_EQ(std::string::npos, (run.out + run.err).find(step.neither)) << shown << "\n" << run.out << run.err;
      }
    }
  }
}

// Facts are byte strings: whatever the reader accepts is stored on both
// engines, found again, and told apart from every other value.
TEST_P(RegisterCommands, AnyByteStringIsStoredAndFoundAgain) {
  const struct {
    const char* what;
    std::string host;
  } hosts[] = {
      {"Latin-1", "CAF\xC9-PC"},
      {"a backslash", "A\\B"},
      {"what looks like an escape", "A\\x41"},
      {"the byte it looks like", "A\x41"},  // "AA": kept apart from the one above
      {"a UTF-16 surrogate", "\xED\xA0\x80-PC"},
      {"past U+10FFFF", "\xF4\x90\x80\x80-PC"},
      {"UTF-8", "CAF\xC3\x89-PC"},
      {"3,000 characters", std::string(3000, 'H')},
  };
  // In the middle of a bulk add bigger than one batch.
  std::string input;
  for (uint64_t n = 0; n < 2500; ++n) {
    input += SyntheticText(n, 0) + "\n";
    if (n == 1250)
      for (size_t h = 0; h < std::size(hosts); ++h)
        input += SealedKeys(RequestFacts(("{H" + std::to_string(h) + "}").c_str(), hosts[h].host.c_str(),
                                         ("00330-90000-00000-HH00" + std::to_string(h)).c_str(),
                                         ("0099000000" + std::to_string(10 + h)).c_str())) +
                 "\n";
  }
  const CommandRun added = Run({"register", "add", "--each"}, input);
  EXPECT_EQ(0, added.code) << added.err;
  const std::string total = std::to_string(2500 + std::size(hosts));
  EXPECT_NE(std::string::npos, added.err.find(": " + total + " texts: " + total + " new machines")) << added.err;
  for (size_t h = 0; h < std::size(hosts); ++h) {
    const auto facts = RequestFacts(("{H" + std::to_string(h) + "}").c_str(), hosts[h].host.c_str(),
                                    ("00330-90000-00000-HH00" + std::to_string(h)).c_str(),
                                    ("0099000000" + std::to_string(10 + h)).c_str());
    const std::string file = Request("bytes" + std::to_string(h), facts);
    const CommandRun again = Run({"register", "add", file});
    EXPECT_NE(std::string::npos, again.out.find(": same request as request ")) << hosts[h].what << "\n" << again.out;
    // The host name alone (another key, a new card) finds its machine,
    // and only it, through the host name's index.
    auto changed = facts;
    changed[0].second = "{HX" + std::to_string(h) + "}";
    changed[3].second = "00330-90000-00000-OTHER";
    changed[4].second = "02AA00000000";
    const std::string findFile = Request("bytesfind" + std::to_string(h), changed);
    const CommandRun found = Run({"register", "find", "--tolerate", "2", findFile});
    EXPECT_EQ(0, found.code) << hosts[h].what << "\n" << found.out << found.err;
    EXPECT_EQ(0u, found.out.find("machine ")) << hosts[h].what << "\n" << found.out;
    EXPECT_EQ(std::string::npos, found.out.find("\nmachine ")) << hosts[h].what << ": one machine\n" << found.out;
    EXPECT_EQ(1, Run({"register", "find", findFile}).code) << hosts[h].what << ": two facts differ";
  }
  const CommandRun listed = Run({"register", "list"});
  EXPECT_NE(std::string::npos, listed.out.find("host.hostname=CAF\\xC9-PC\n")) << "escaped as read prints it";
}

// A text the register cannot take (here: one a trigger of the database
// refuses) is refused alone, named by its line; its batch goes on.
TEST_P(RegisterCommands, ATextTheRegisterRefusesIsRefusedAlone) {
  {
    std::unique_ptr<Register> reg = Register::Open(db_, RegisterAccess::kCreate);
    if (GetParam() == Engine::kSqlite) {
      reg->Db().Run(
          "CREATE TRIGGER refuse BEFORE INSERT ON requests WHEN NEW.hostname = 'REFUSED-PC'"
          " BEGIN SELECT RAISE(ABORT, 'this host is refused'); END");
    } else {
      reg->Db().Run(
          "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN IF NEW.hostname = ''REFUSED-PC'' THEN"
          " RAISE EXCEPTION ''this host is refused''; END IF; RETURN NEW; END'");
      reg->Db().Run("CREATE TRIGGER refuse BEFORE INSERT ON requests FOR EACH ROW EXECUTE FUNCTION refuse()");
    }
  }
  const std::string input = SealedKeys(RequestFacts("{R1}", "FINE-1", "K-1", "001111111111")) + "\n" +
                            SealedKeys(RequestFacts("{R2}", "REFUSED-PC", "K-2", "002222222222")) + "\n" +
                            SealedKeys(RequestFacts("{R3}", "FINE-3", "K-3", "003333333333")) + "\n";
  const CommandRun added = Run({"register", "add", "--each"}, input);
  EXPECT_EQ(10, added.code) << added.err;
  // (The numbers: PostgreSQL's identities do not roll back.)
  EXPECT_EQ(0u, added.out.find("text 1: new machine ")) << added.out;
  EXPECT_NE(std::string::npos, added.out.find("\ntext 2: error 40 the register refused it: ")) << added.out;
  EXPECT_NE(std::string::npos, added.out.find("this host is refused")) << added.out;
  EXPECT_NE(std::string::npos, added.out.find("text 3: new machine ")) << added.out;
  EXPECT_NE(std::string::npos, added.err.find(": 3 texts: 2 new machines, 0 known, 0 sent before, 0 ambiguous, 0 unreadable, 1 refused by the register\n"))
      << added.err;
}

// A register of version 2 kept its texts as they came and indexed them
// as they were: brought forward, its machines are found and its requests
// known again by every fact.
TEST_P(RegisterCommands, AVersion2RegistersMachinesAndRequestsAreFoundAgain) {
  // PostgreSQL's text held only UTF-8; an SQLite file any bytes.
  const std::string host = GetParam() == Engine::kSqlite ? "WS\\OLD-\xC9" : "WS\\OLD";
  const std::vector<std::pair<std::string, std::string>> facts = {
      {"host.fpguid", "{OLD}"}, {"host.fpdate", "20270301-101500"}, {"host.hostname", host},
      {"host.macaddress", "00AB00AB00AB"}};
  {
    std::unique_ptr<Database> db = GetParam() == Engine::kSqlite ? OpenSqlite(db_) : OpenPostgres(db_);
    CreateSchemaAt(*db, 2);
    db->Run("INSERT INTO machines (customer, hostname, macaddress, first_seen, last_seen) VALUES ('Old', $1, $2, 1, 1)",
            {host, "00AB00AB00AB"});
    db->Run(
        "INSERT INTO requests (fpguid, fpdate, received, machine_id, outcome, customer, product, note, hostname,"
        " macaddress) VALUES ('{OLD}', '20270301-101500', 1, 1, 'new', 'Old', '', '', $1, '00AB00AB00AB')",
        {host});
    for (size_t f = 0; f < facts.size(); ++f)
      db->Run("INSERT INTO request_facts (request_id, position, name, value) VALUES (1, $1, $2, $3)",
              {static_cast<int>(f + 1), facts[f].first, facts[f].second});
  }
  const CommandRun again = Run({"register", "add", "--customer", "Old", Request("v2same", facts)});
  EXPECT_NE(std::string::npos, again.out.find(": same request as request 1, machine 1\n")) << again.out << again.err;
  auto changed = facts;
  changed[0].second = "{NEW}";  // found by its host name and MAC address
  const CommandRun known = Run({"register", "add", "--customer", "Old", Request("v2known", changed)});
  EXPECT_NE(std::string::npos, known.out.find(": known machine 1, request ")) << known.out << known.err;
  std::unique_ptr<Database> db = GetParam() == Engine::kSqlite ? OpenSqlite(db_) : OpenPostgres(db_);
  EXPECT_EQ(kRegisterSchemaVersion, SchemaVersion(*db));
}

// Only the commands that record what a customer sent make a register; every
// other one names the register that is missing and leaves nothing behind (a
// mistyped --db makes no empty register).
TEST_P(RegisterCommands, OnlyTheCommandsThatRecordMakeARegister) {
  const std::string a = Request("only", RequestFacts("{O1}", "WS-O", "K-O", "00OOOOOOOOOO"));
  const std::vector<std::vector<std::string>> others = {
      {"register", "revoke", "0123456789abcdef0123456789abcdef"},
      {"register", "list"},
      {"register", "find", a},
      {"register", "history", "1"},
      {"register", "revocations", "--key", VendorKey(), "-o", Scratch()},
      {"register", "list", "--json"},
  };
  for (const auto& args : others) {
    const CommandRun run = Run(args);
    EXPECT_EQ(40, run.code) << args[1] << "\n" << run.err;
    EXPECT_NE(std::string::npos, run.err.find("no register here ('tallyvar register add' makes one)"))
        << args[1] << "\n" << run.err;
  }
  if (GetParam() == Engine::kSqlite) {
    struct stat info;
    EXPECT_NE(0, stat(db_.c_str(), &info)) << "no file made";
  } else {
    EXPECT_TRUE(OpenPostgres(db_)->Empty()) << "no table made";
  }
  EXPECT_EQ(0, Run({"register", "add", a}).code);
  EXPECT_EQ(41, Run({"register", "revoke", "0123456789abcdef0123456789abcdef"}).code);
}

// -o is tried before the licence is recorded: a place it cannot be written
// to records nothing, takes no seat, and says so.
TEST_P(RegisterCommands, IssueTriesItsOutputBeforeItRecords) {
  const std::string first = Request("first", RequestFacts("{F1}", "WS-F", "K-F", "00FFFFFFFFFF"));
  const std::string a = Request("issued", RequestFacts("{I1}", "WS-I", "K-I", "00IIIIIIIIII"));
  ASSERT_EQ(0, Run({"register", "add", first}).code);
  const std::string folder = Scratch();
  ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
  const std::vector<std::string> terms = {"--key", VendorKey(), "--product", "Reports", "--customer", "Acme",
                                          "--days", "30"};
  const struct {
    std::vector<std::string> output;
    int code;
    const char* says;
  } cases[] = {
      {{"-o", folder + "/no/such/folder/licence.txt"}, 11, "cannot be written there (no such folder, or no access); nothing was recorded"},
      {{"--force", "-o", folder}, 11, "is not a plain file; only a file is replaced; nothing was recorded"},
      {{"-o", first}, 27, "exists; give --force to replace it"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"register", "issue"};
    args.insert(args.end(), terms.begin(), terms.end());
    args.insert(args.end(), c.output.begin(), c.output.end());
    args.push_back(a);
    const CommandRun run = Run(args);
    EXPECT_EQ(c.code, run.code) << c.output.back() << "\n" << run.err;
    EXPECT_NE(std::string::npos, run.err.find(c.says)) << c.output.back() << "\n" << run.err;
    const CommandRun listed = Run({"register", "list", "--json"});
    EXPECT_EQ(std::string::npos, listed.out.find("\"serial\"")) << c.output.back() << ": recorded\n" << listed.out;
  }
  std::vector<std::string> args = {"register", "issue"};
  args.insert(args.end(), terms.begin(), terms.end());
  args.insert(args.end(), {"-o", folder + "/licence.txt", a});
  const CommandRun issued = Run(args);
  EXPECT_EQ(0, issued.code) << issued.err;
  EXPECT_NE(std::string::npos, issued.out.find(", machine 2, seat new\n")) << issued.out;
}

// The signed list leaves out the revoked licences that have expired (a
// verifier refuses those anyway), so it stays within its bound.
TEST_P(RegisterCommands, TheRevocationListLeavesOutExpiredLicences) {
  const std::string a = Request("exp_a", RequestFacts("{X1}", "WS-X1", "K-X1", "00X1X1X1X1X1"));
  const std::string b = Request("exp_b", RequestFacts("{X2}", "WS-X2", "K-X2", "00X2X2X2X2X2"));
  std::vector<std::string> serials;
  for (const auto& request : {std::make_pair(a, "1"), std::make_pair(b, "400")}) {
    const CommandRun run = Run({"register", "issue", "--key", VendorKey(), "--product", "Reports", "--customer",
                                "Acme", "--machines", "2", "--now", "2027-01-01", "--days", request.second,
                                "--json", request.first});
    ASSERT_EQ(0, run.code) << run.err;
    serials.push_back(run.out.substr(run.out.find("\"serial\":\"") + 10, 32));
  }
  ASSERT_EQ(0, Run({"register", "revoke", "--now", "2027-01-01", serials[0], serials[1]}).code);
  const struct {
    const char* now;
    std::vector<std::string> listed;
  } cases[] = {
      {"2027-01-01", {serials[0], serials[1]}},
      {"2027-03-01", {serials[1]}},
  };
  for (const auto& c : cases) {
    const std::string path = Scratch();
    const CommandRun run = Run({"register", "revocations", "--key", VendorKey(), "-o", path, "--now", c.now});
    ASSERT_EQ(0, run.code) << c.now << "\n" << run.err;
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    RevocationList list;
    ASSERT_EQ(RevocationReadCode::kRead, ReadRevocationList(text, &list)) << text;
    std::vector<std::string> want = c.listed;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(want, list.serials) << c.now;
  }
  // Far past the old bound of 10,000: every register reaches that in time.
  {
    std::unique_ptr<Register> reg = Register::Open(db_, RegisterAccess::kWrite);
    reg->Transaction(true, [&] {
      const SqlRows kept = reg->Db().Run("SELECT machine_id, terms FROM licences WHERE serial = $1", {serials[1]});
      ASSERT_EQ(1u, kept.size());
      for (int i = 0; i < 10001; ++i) {
        char serial[33];
        std::snprintf(serial, sizeof serial, "ff%030d", i);
        reg->Db().Run("INSERT INTO licences (serial, customer, product, machine_id, issued, seat, terms, revoked)"
                      " VALUES ($1, 'Acme', 'Reports', $2, 1, 'reissue', $3, 1)",
                      {serial, *kept[0][0], *kept[0][1]});
      }
    });
  }
  const std::string path = Scratch();
  const CommandRun many = Run({"register", "revocations", "--key", VendorKey(), "-o", path, "--now", "2027-03-01"});
  ASSERT_EQ(0, many.code) << many.err;
  EXPECT_NE(std::string::npos, many.err.find(": 10002 revoked licences in ")) << many.err;
}

INSTANTIATE_TEST_SUITE_P(Engines, RegisterCommands, ::testing::Values(Engine::kSqlite, Engine::kPostgres),
                         [](const ::testing::TestParamInfo<Engine>& info) { return EngineTestName(info.param); });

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
  EXPECT_EQ(40, Invoke({"register", "revoke", "0123456789abcdef0123456789abcdef"}).code);
  EXPECT_NE(0, stat((home + "/.local/share/tallyvar/register.sqlite").c_str(), &info));
  const std::string a = Request("home", RequestFacts("{H1}", "WS-H", "K-H", "00HHHHHHHHHH"));
  EXPECT_EQ(0, Invoke({"register", "add", a}).code);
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
  const std::string a = Request("damaged", RequestFacts("{D1}", "WS-D", "K-D", "00DDDDDDDDDD"));
  ASSERT_EQ(0, Invoke({"register", "add", "--db", damaged, a}).code);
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
    const CommandRun run = Invoke({"register", "add", "--db", c.path, a});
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
      {"register.sqlite", false},
      {"./register=1.sqlite", false},
      {"../old/register=1.sqlite", false},
      {"/srv/a=b/register.sqlite", false},
      {":memory:", false},
      // Any '=' makes a connection string, whatever its keyword and case: a
      // file of that name would hold the password.
      {"register=1.sqlite", true},
      {"=x", true},
      {"Host=db", true},
      {"HOST=/run/postgresql DBNAME=reg", true},
      {"channel_binding=disable password=S3cretPW host=/run/postgresql dbname=reg", true},
      {"sslcert=/etc/ssl/tv.crt host=/run/postgresql", true},
      {"POSTGRESQL://db/register", true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.postgres, IsPostgresLocation(c.location)) << c.location;
}

// The bytes of a file, "" when it cannot be read.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An SQLite file made by SQLite alone (its default journal), holding sql.
std::string ForeignSqlite(const char* sql) {
  const std::string path = Scratch() + ".sqlite";
  sqlite3* db = nullptr;
  EXPECT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
  EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
  sqlite3_close(db);
  return path;
}

// The names in a folder but . and ..
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir))
      if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.push_back(entry->d_name);
    closedir(dir);
  }
  return names;
}

// Runs the test body with a scratch folder as the working folder (what a
// relative --db would make lands there); the folder's path.
class InScratchFolder {
 public:
  InScratchFolder() : folder_(Scratch()) {
    mkdir(folder_.c_str(), 0700);
    old_ = getcwd(nullptr, 0);
    EXPECT_EQ(0, chdir(folder_.c_str()));
  }
  ~InScratchFolder() {
    EXPECT_EQ(0, chdir(old_));
    free(old_);
  }
  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_;
  char* old_ = nullptr;
};

// A foreign database, or a register of a newer version, is refused before
// anything of it changes: the same bytes, and no journal of ours beside it.
TEST(RegisterFile, AForeignFileOrANewerRegisterIsLeftAsItWas) {
  const std::string a = Request("foreign", RequestFacts("{G1}", "WS-G", "K-G", "00GGGGGGGGGG"));
  const struct {
    std::string path;
    const char* says;
  } files[] = {
      {ForeignSqlite("CREATE TABLE accounts (name TEXT); INSERT INTO accounts VALUES ('x');"),
       "is a database, but not a register"},
      {ForeignSqlite("CREATE TABLE register_schema (version INTEGER); INSERT INTO register_schema VALUES (99);"),
       "was made by a newer tallyvar (register version 99"},
  };
  const std::vector<std::vector<std::string>> commands = {
      {"register", "list"}, {"register", "add", a}, {"register", "revoke", "0123456789abcdef0123456789abcdef"}};
  for (const auto& file : files) {
    const std::string before = FileBytes(file.path);
    ASSERT_FALSE(before.empty());
    for (std::vector<std::string> args : commands) {
      args.insert(args.begin() + 2, {"--db", file.path});
      const CommandRun run = Invoke(args);
      EXPECT_EQ(40, run.code) << args[1] << " " << file.says << "\n" << run.err;
      EXPECT_NE(std::string::npos, run.err.find(file.says)) << args[1] << "\n" << run.err;
      EXPECT_EQ(before, FileBytes(file.path)) << args[1] << " changed the file: " << file.says;
      struct stat info;
      EXPECT_NE(0, stat((file.path + "-wal").c_str(), &info)) << args[1] << ": " << file.says;
    }
  }
}

TEST(RegisterFile, SqlitesDatabaseInMemoryIsRefused) {
  InScratchFolder scratch;
  const std::string a = Request("memory", RequestFacts("{M1}", "WS-M", "K-M", "00MMMMMMMMMM"));
  const std::vector<std::vector<std::string>> commands = {
      {"register", "add", "--db", ":memory:", a},
      {"register", "issue", "--db", ":memory:", "--key", VendorKey(), "--product", "P", "--customer", "C",
       "--days", "30", a},
  };
  for (const auto& args : commands) {
    const CommandRun run = Invoke(args);
    EXPECT_EQ(40, run.code) << args[1] << "\n" << run.err;
    EXPECT_NE(std::string::npos, run.err.find(":memory:: is SQLite's database in memory, which keeps nothing"))
        << run.err;
    EXPECT_EQ("", run.out) << args[1] << ": no licence leaves";
  }
  EXPECT_EQ(std::vector<std::string>(), FolderNames(scratch.Folder()));
}

// A register file open to other users (made by touch, copied with 0644) is
// made its owner's alone, with SQLite's -wal and -shm beside it.
TEST(RegisterFile, ALooseFileIsMadeItsOwnersAlone) {
  const std::string path = Scratch() + ".sqlite";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(0, fchmod(fd, 0644));
  close(fd);
  const std::string a = Request("loose", RequestFacts("{L1}", "WS-L", "K-L", "00LLLLLLLLLL"));
  ASSERT_EQ(0, Invoke({"register", "add", "--db", path, a}).code);
  auto mode = [](const std::string& file) {
    struct stat info;
    return stat(file.c_str(), &info) == 0 ? info.st_mode & 0777 : 01000u;
  };
  EXPECT_EQ(0600u, mode(path));
  // Held open, so that the -wal and -shm stay while a look-up runs.
  std::unique_ptr<Register> held = Register::Open(path, RegisterAccess::kWrite);
  held->Transaction(true, [&] { held->Db().Run("UPDATE machines SET customer = $1", {"Held"}); });
  for (const char* suffix : {"", "-wal", "-shm"}) ASSERT_EQ(0, chmod((path + suffix).c_str(), 0644)) << suffix;
  const CommandRun listed = Invoke({"register", "list", "--db", path});
  EXPECT_EQ(0, listed.code) << listed.err;
  for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(0600u, mode(path + suffix)) << suffix;
}

// Runs check as an unprivileged user when the tests run as root (who may
// write anywhere), in a child process; as the user itself otherwise. Its
// failures are reported by the child; true when it passed.
bool AsUnprivileged(const std::function<bool()>& check) {
  if (geteuid() != 0) return check();
  const pid_t child = fork();
  if (child == 0) {
    const bool ok = setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0 && check();
    std::fflush(nullptr);
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Looking up opens the register read-only: it serves from a folder its user
// cannot write. A register open to others that its user cannot tighten is
// refused, saying what to do.
TEST(RegisterFile, ALookUpServesFromAReadOnlyFolder) {
  const std::string folder = Scratch();
  ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
  const std::string path = folder + "/r.sqlite";
  const std::string a = Request("readonly", RequestFacts("{R1}", "WS-R", "K-R", "00RRRRRRRRRR"));
  ASSERT_EQ(0, chmod(a.c_str(), 0644));
  ASSERT_EQ(0, Invoke({"register", "add", "--db", path, a}).code);
  if (geteuid() == 0) {
    ASSERT_EQ(0, chown(folder.c_str(), 65534, 65534));
    ASSERT_EQ(0, chown(path.c_str(), 65534, 65534));
  }
  ASSERT_EQ(0, chmod(folder.c_str(), 0500));
  const bool passed = AsUnprivileged([&] {
    const struct {
      std::vector<std::string> args;
      int code;
      const char* out;
    } cases[] = {
        {{"register", "list", "--db", path}, 0, "machine 1 "},
        {{"register", "find", "--db", path, a}, 0, "machine 1 "},
        {{"register", "history", "--db", path, "1"}, 0, "request 1 new"},
    };
    bool ok = true;
    for (const auto& c : cases) {
      const CommandRun run = Invoke(c.args);
      EXPECT_EQ(c.code, run.code) << c.args[1] << "\n" << run.err;
      EXPECT_NE(std::string::npos, run.out.find(c.out)) << c.args[1] << "\n" << run.out;
      ok = ok && run.code == c.code && run.out.find(c.out) != std::string::npos;
    }
    return ok;
  });
  EXPECT_TRUE(passed);
  chmod(folder.c_str(), 0700);
  if (geteuid() != 0) return;
  // Root's register, open to others: the unprivileged user cannot tighten it.
  const std::string shared = Scratch() + ".sqlite";
  ASSERT_EQ(0, Invoke({"register", "add", "--db", shared, a}).code);
  ASSERT_EQ(0, chmod(shared.c_str(), 0644));
  EXPECT_TRUE(AsUnprivileged([&] {
    const CommandRun run = Invoke({"register", "list", "--db", shared});
    EXPECT_EQ(40, run.code) << run.err;
    EXPECT_NE(std::string::npos,
              run.err.find("the file is open to other users (mode 0644) and cannot be made its owner's alone: its "
                           "owner must run chmod 600 on it"))
        << run.err;
    return run.code == 40;
  }));
}

TEST(RegisterLocationShown, NamesTheLocationWithItsSecretsHidden) {
  const struct {
    const char* location;
    const char* shown;
  } cases[] = {
      {"/srv/tallyvar/register.sqlite", "/srv/tallyvar/register.sqlite"},
      {"postgresql://vendor:S3cretPW@[::1/reg", "postgresql://vendor:***@[::1/reg"},
      {"postgresql://vendor:S3c%ZZretPW@localhost/reg", "postgresql://vendor:***@localhost/reg"},
      {"postgres://vendor:S3c@ret/PW@db/reg", "postgres://vendor:***@db/reg"},
      {"postgresql://db/reg?user=vendor&password=S3cretPW&sslmode=require",
       "postgresql://db/reg?user=vendor&password=***&sslmode=require"},
      {"postgresql://db/reg?pass%77ord=S3cretPW", "postgresql://db/reg?pass%77ord=***"},
      {"postgresql://db/reg?passwd=S3cretPW&port=5433", "postgresql://db/reg?***&port=5433"},
      {"host=/run/postgresql password='S3cret PW' dbname=reg", "host=/run/postgresql password=*** dbname=reg"},
      {"HOST=/run/postgresql PASSWORD=S3cretPW", "HOST=/run/postgresql PASSWORD=***"},
      {"host=db passwd=S3cretPW dbname=reg", "host=db *** dbname=reg"},
      // Unreadable from there on: a password with a space, an open quote.
      {"password=S3c retPW host=db", "password=*** ..."},
      {"host=db password='S3cretPW", "host=db ..."},
      {"S3cretPW host=db", "..."},
  };
  for (const auto& c : cases) {
    const std::string shown = ShownLocation(c.location);
    EXPECT_EQ(c.shown, shown) << c.location;
    EXPECT_EQ(std::string::npos, shown.find("S3c")) << c.location;
  }
}

// A connection string is never taken for a file (no register, no folder made
// of it), and no message of libpq's about it is passed on: it may quote the
// password. The location is named with it hidden, and what is wrong said.
TEST(PostgresLocation, ItsPasswordIsNeverPrintedAndItIsNeverAFile) {
  ASSERT_TRUE(TestPgServer() && !TestPgServer()->Uri().empty()) << "no PostgreSQL server";
  InScratchFolder scratch;
  std::string missing = TestPgServer()->Uri();
  missing.replace(missing.find("/postgres?"), 10, "/nosuchdb?");
  missing += "&password=S3cretPW";
  const std::string a = Request("pg", RequestFacts("{P1}", "WS-P", "K-P", "00PPPPPPPPPP"));
  const struct {
    std::string location;
    std::string says;
  } cases[] = {
      {"postgresql://vendor:S3cretPW@[::1/reg",
       "postgresql://vendor:***@[::1/reg: is not a PostgreSQL connection string: an IPv6 address without its "
       "closing ']'"},
      {"postgresql://vendor:S3c%ZZretPW@localhost/reg",
       "postgresql://vendor:***@localhost/reg: is not a PostgreSQL connection string: a %-escape that is not '%' "
       "and two hex digits"},
      {"channel_binding=disable password=S3cretPW host=" + scratch.Folder() + "/none dbname=reg",
       "password=*** host=" + scratch.Folder() + "/none dbname=reg: PostgreSQL: no server's socket is there"},
      {"sslcert=ssl/tv.crt password=S3cretPW host=" + scratch.Folder() + "/none",
       "sslcert=ssl/tv.crt password=*** host=" + scratch.Folder() + "/none: PostgreSQL: "},
      {"HOST=/run/postgresql PASSWORD=S3cretPW",
       "HOST=/run/postgresql PASSWORD=***: is not a PostgreSQL connection string: a keyword libpq does not know"},
      {missing, "&password=***: PostgreSQL: the server has no such database"},
  };
  for (const auto& c : cases) {
    for (std::vector<std::string> args : {std::vector<std::string>{"register", "add", a},
                                          std::vector<std::string>{"register", "list", "--json"}}) {
      args.insert(args.begin() + 2, {"--db", c.location});
      const CommandRun run = Invoke(args);
      EXPECT_EQ(40, run.code) << args[1] << " " << c.location << "\n" << run.err;
      EXPECT_NE(std::string::npos, run.err.find(c.says)) << args[1] << " " << c.location << "\n" << run.err;
      EXPECT_EQ(std::string::npos, (run.out + run.err).find("S3c")) << c.location << "\n" << run.out << run.err;
    }
  }
  EXPECT_EQ(std::vector<std::string>(), FolderNames(scratch.Folder()));
}

}  // namespace
