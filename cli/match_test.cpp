#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli/testing/command_testing.h"
#include "container/klicencefile.h"

namespace {

using Keys = std::vector<std::pair<std::string, std::string>>;
// Changes to a fingerprint: a new value, or nullopt to leave the key out.
using Changes = std::map<std::string, std::optional<std::string>>;

using Result = CommandRun;

Result Match(std::vector<std::string> args) {
  args.insert(args.begin(), "match");
  return Invoke(std::move(args));
}

// The keys of one collector run on the machine WS-01, with changes.
Keys Fingerprint(const Changes& changes = {}) {
  Keys keys = {{"host.fpguid", "{2F1A9C3E-7B44-4D2A-9E61-0C5B8D7F3A12}"},
               {"host.fpdate", "20261215-105145"},
               {"host.hostname", "WS-01"},
               {"host.productkey", "BCDFG-HJKMP-QRTVW-XY234-6789B"},
               {"host.macaddress", "00-1A-2B-3C-4D-5E"}};
  Keys changed;
  for (auto& key : keys) {
    const auto found = changes.find(key.first);
    if (found == changes.end())
      changed.push_back(key);
    else if (found->second)
      changed.emplace_back(key.first, *found->second);
  }
  for (const auto& change : changes) {
    bool known = false;
    for (const auto& key : keys) known = known || key.first == change.first;
    if (!known && change.second) changed.emplace_back(change.first, *change.second);
  }
  return changed;
}

// A second run on the same machine: a new GUID and a later date.
Keys SecondRun(Changes changes = {}) {
  changes.emplace("host.fpguid", "{8C0D4E21-93AB-4F57-B1C6-2E7A9D305F48}");
  changes.emplace("host.fpdate", "20261217-091200");
  return Fingerprint(changes);
}

std::string LastLine(const std::string& out) {
  const size_t start = out.rfind('\n', out.size() - 2);
  return out.substr(start == std::string::npos ? 0 : start + 1);
}

// The pairs a vendor meets: each row is REFERENCE, CANDIDATE, options, and
// the whole output expected.
TEST(RunMatch, JudgesPairs) {
  const std::string kSame =
      "same     host.hostname=WS-01\n"
      "same     host.productkey=BCDFG-HJKMP-QRTVW-XY234-6789B\n"
      "same     host.macaddress=00-1A-2B-3C-4D-5E\n";
  const std::string kMacChanged =
      "same     host.hostname=WS-01\n"
      "same     host.productkey=BCDFG-HJKMP-QRTVW-XY234-6789B\n"
      "changed  host.macaddress=00-1A-2B-3C-4D-5E -> 00-1A-2B-3C-4D-5F\n";
  const Changes kNewMac = {{"host.macaddress", "00-1A-2B-3C-4D-5F"}};
  const struct {
    const char* what;
    Keys reference, candidate;
    std::vector<std::string> options;
    int code;
    std::string out;
  } cases[] = {
      {"two runs on one machine", Fingerprint(), SecondRun(), {}, 0, kSame + "verdict  match\n"},
      {"other keys are not compared", Fingerprint({{"extra", "1"}}),
       SecondRun({{"extra", "2"}, {"more", "3"}}), {}, 0, kSame + "verdict  match\n"},
      {"host name changed", Fingerprint(), SecondRun({{"host.hostname", "WS-02"}}), {}, 1,
       "changed  host.hostname=WS-01 -> WS-02\n"
       "same     host.productkey=BCDFG-HJKMP-QRTVW-XY234-6789B\n"
       "same     host.macaddress=00-1A-2B-3C-4D-5E\n"
       "verdict  no match: 1 of 3 identity facts differs, more than --tolerate 0\n"},
      {"product key changed", Fingerprint(),
       SecondRun({{"host.productkey", "BCDFG-HJKMP-QRTVW-XY234-6789C"}}), {}, 1,
       "same     host.hostname=WS-01\n"
       "changed  host.productkey=BCDFG-HJKMP-QRTVW-XY234-6789B -> BCDFG-HJKMP-QRTVW-XY234-6789C\n"
       "same     host.macaddress=00-1A-2B-3C-4D-5E\n"
       "verdict  no match: 1 of 3 identity facts differs, more than --tolerate 0\n"},
      {"MAC changed", Fingerprint(), SecondRun(kNewMac), {}, 1,
       kMacChanged + "verdict  no match: 1 of 3 identity facts differs, more than --tolerate 0\n"},
      {"MAC changed, tolerated", Fingerprint(), SecondRun(kNewMac), {"--tolerate", "1"}, 0,
       kMacChanged + "verdict  match: 1 of 3 identity facts differs, within --tolerate 1\n"},
      {"MAC changed, tolerated but required", Fingerprint(), SecondRun(kNewMac),
       {"--tolerate", "1", "--require", "macaddress"}, 1,
       kMacChanged + "verdict  no match: host.macaddress differs and is required\n"},
      {"a required fact that stayed", Fingerprint(), SecondRun(kNewMac),
       {"--tolerate=1", "--require=host.hostname,productkey"}, 0,
       kMacChanged + "verdict  match: 1 of 3 identity facts differs, within --tolerate 1\n"},
      {"two changed, one tolerated", Fingerprint(),
       SecondRun({{"host.hostname", "WS-02"}, {"host.macaddress", "00-1A-2B-3C-4D-5F"}}),
       {"--tolerate", "1", "--require", "hostname", "--require", "macaddress"}, 1,
       "changed  host.hostname=WS-01 -> WS-02\n"
       "same     host.productkey=BCDFG-HJKMP-QRTVW-XY234-6789B\n"
       "changed  host.macaddress=00-1A-2B-3C-4D-5E -> 00-1A-2B-3C-4D-5F\n"
       "verdict  no match: 2 of 3 identity facts differ, more than --tolerate 1; "
       "host.hostname differs and is required; host.macaddress differs and is required\n"},
      {"missing from the candidate", Fingerprint(), SecondRun({{"host.productkey", std::nullopt}}),
       {"--tolerate", "1"}, 0,
       "same     host.hostname=WS-01\n"
       "missing  host.productkey=BCDFG-HJKMP-QRTVW-XY234-6789B\n"
       "same     host.macaddress=00-1A-2B-3C-4D-5E\n"
       "verdict  match: 1 of 3 identity facts differs, within --tolerate 1\n"},
      {"missing from the reference", Fingerprint({{"host.hostname", std::nullopt}}), SecondRun(),
       {}, 1,
       "added    host.hostname=WS-01\n"
       "same     host.productkey=BCDFG-HJKMP-QRTVW-XY234-6789B\n"
       "same     host.macaddress=00-1A-2B-3C-4D-5E\n"
       "verdict  no match: 1 of 3 identity facts differs, more than --tolerate 0\n"},
      {"missing from both", Fingerprint({{"host.macaddress", std::nullopt}}),
       SecondRun({{"host.macaddress", std::nullopt}}), {"--tolerate", "1", "--require", "macaddress"},
       1,
       "same     host.hostname=WS-01\n"
       "same     host.productkey=BCDFG-HJKMP-QRTVW-XY234-6789B\n"
       "absent   host.macaddress\n"
       "verdict  no match: host.macaddress differs and is required\n"},
      {"n/a (a fact the collector could not read) is no value",
       Fingerprint({{"host.productkey", "n/a"}}), SecondRun({{"host.productkey", "n/a"}}),
       {"--tolerate", "1"}, 0,
       "same     host.hostname=WS-01\n"
       "absent   host.productkey\n"
       "same     host.macaddress=00-1A-2B-3C-4D-5E\n"
       "verdict  match: 1 of 3 identity facts differs, within --tolerate 1\n"},
      {"n/a on both machines does not make them one", Fingerprint({{"host.productkey", "n/a"}}),
       SecondRun({{"host.productkey", "n/a"}, {"host.macaddress", "00-1A-2B-3C-4D-5F"}}),
       {"--tolerate", "1"}, 1,
       "same     host.hostname=WS-01\n"
       "absent   host.productkey\n"
       "changed  host.macaddress=00-1A-2B-3C-4D-5E -> 00-1A-2B-3C-4D-5F\n"
       "verdict  no match: 2 of 3 identity facts differ, more than --tolerate 1\n"},
      {"an empty value is a value", Fingerprint({{"host.hostname", ""}}),
       SecondRun({{"host.hostname", ""}}), {}, 0,
       "same     host.hostname=\n"
       "same     host.productkey=BCDFG-HJKMP-QRTVW-XY234-6789B\n"
       "same     host.macaddress=00-1A-2B-3C-4D-5E\n"
       "verdict  match\n"},
      {"the same request twice", Fingerprint(), Fingerprint(), {}, 0,
       kSame +
           "request  the same request sent twice: host.fpguid={2F1A9C3E-7B44-4D2A-9E61-0C5B8D7F3A12}\n"
           "verdict  match\n"},
      {"the same GUID from another machine", Fingerprint(),
       Fingerprint({{"host.hostname", "WS-99"}}), {"--tolerate", "2"}, 0,
       "changed  host.hostname=WS-01 -> WS-99\n"
       "same     host.productkey=BCDFG-HJKMP-QRTVW-XY234-6789B\n"
       "same     host.macaddress=00-1A-2B-3C-4D-5E\n"
       "request  the same request sent twice: host.fpguid={2F1A9C3E-7B44-4D2A-9E61-0C5B8D7F3A12}\n"
       "verdict  match: 1 of 3 identity facts differs, within --tolerate 2\n"},
      // The candidate is dated 20261217-091200.
      {"age inside", Fingerprint(), SecondRun(), {"--max-age", "30", "--now", "20270101-000000"}, 0,
       kSame + "age      within 30 days: host.fpdate=20261217-091200\nverdict  match\n"},
      // A date alone is that day's first second.
      {"age inside, --now a day", Fingerprint(), SecondRun(), {"--max-age", "30", "--now", "2027-01-16"}, 0,
       kSame + "age      within 30 days: host.fpdate=20261217-091200\nverdict  match\n"},
      {"age outside", Fingerprint(), SecondRun(), {"--max-age", "30", "--now", "20270201-000000"}, 1,
       kSame +
           "age      older than 30 days: host.fpdate=20261217-091200\n"
           "verdict  no match: host.fpdate is older than 30 days\n"},
      {"age in the future", Fingerprint(), SecondRun(), {"--max-age=30", "--now=20261210-000000"},
       1,
       kSame +
           "age      in the future: host.fpdate=20261217-091200\n"
           "verdict  no match: host.fpdate lies in the future\n"},
      {"malformed date", Fingerprint(), SecondRun({{"host.fpdate", "2026-12-17 09:12:00"}}),
       {"--max-age", "30", "--now", "20270101-000000"}, 1,
       kSame +
           "age      not a date: host.fpdate=2026-12-17 09:12:00\n"
           "verdict  no match: host.fpdate is not a date (yyyymmdd-hhmmss)\n"},
      {"no date", Fingerprint(), SecondRun({{"host.fpdate", std::nullopt}}),
       {"--max-age", "30", "--now", "20270101-000000"}, 1,
       kSame + "age      missing: host.fpdate\nverdict  no match: the candidate has no host.fpdate\n"},
      {"every reason at once", Fingerprint(), SecondRun(kNewMac),
       {"--require", "macaddress", "--max-age", "1", "--now", "20270101-000000"}, 1,
       kMacChanged +
           "age      older than 1 day: host.fpdate=20261217-091200\n"
           "verdict  no match: 1 of 3 identity facts differs, more than --tolerate 0; "
           "host.macaddress differs and is required; host.fpdate is older than 1 day\n"},
  };
  for (const auto& c : cases) {
    const std::string reference = WriteFile("reference", SealedKeys(c.reference));
    const std::string candidate = WriteFile("candidate", SealedKeys(c.candidate));
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {reference, candidate});
    const Result r = Match(args);
    EXPECT_EQ(c.code, r.code) << c.what << "\n" << r.err;
    EXPECT_EQ(c.out, r.out) << c.what;
    EXPECT_EQ("", r.err) << c.what;
  }
}

// The age window is --max-age days plus 14 hours back and 14 hours ahead of
// now, for any local clock; dates are real calendar dates.
TEST(RunMatch, AgeWindowEdgesAndCalendar) {
  const struct {
    const char* date;
    const char* now;
    const char* maxAge;
    const char* state;
  } cases[] = {
      {"20261215-105145", "20270115-005145", "30", "within"},  // 30 days 14 hours
      {"20261215-105145", "20270115-005146", "30", "older"},
      {"20261215-105145", "20261214-205145", "0", "within"},  // 14 hours ahead
      {"20261215-105145", "20261214-205144", "0", "future"},
      {"20261215-105145", "20261216-005145", "0", "within"},  // 14 hours behind, no days
      {"20261215-105145", "20261216-005146", "0", "older"},
      {"20280229-120000", "20280301-120000", "1", "within"},  // a leap day
      {"20270229-120000", "20270301-120000", "1", "not a date"},
      {"21000229-120000", "21000301-120000", "1", "not a date"},  // no leap day in 2100
      {"20000229-120000", "20000301-120000", "1", "within"},
      {"20261315-105145", "20270101-000000", "30", "not a date"},
      {"20261200-105145", "20270101-000000", "30", "not a date"},
      {"20261231-240000", "20270101-000000", "30", "not a date"},
      {"20261231-235960", "20270101-000000", "30", "not a date"},
      {"20261231 235959", "20270101-000000", "30", "not a date"},
      {"20261231-23595", "20270101-000000", "30", "not a date"},
      {"20261231-2359590", "20270101-000000", "30", "not a date"},
      {"+0261231-235959", "20270101-000000", "30", "not a date"},
      {"", "20270101-000000", "30", "not a date"},
  };
  for (const auto& c : cases) {
    const std::string reference = WriteFile("reference", SealedKeys(Fingerprint()));
    const std::string candidate =
        WriteFile("candidate", SealedKeys(SecondRun({{"host.fpdate", std::string(c.date)}})));
    const Result r = Match({"--json", "--max-age", c.maxAge, "--now", c.now, reference, candidate});
    ASSERT_EQ(r.err, "") << c.date;
    const auto json = nlohmann::json::parse(r.out);
    EXPECT_EQ(c.state, json["age"]["state"].get<std::string>()) << c.date << " at " << c.now;
    EXPECT_EQ(std::string(c.state) == "within", json["match"]) << c.date << " at " << c.now;
  }

  // The seconds between two stamps follow the calendar across leap years.
  const std::string reference = WriteFile("reference", SealedKeys(Fingerprint()));
  const std::string candidate =
      WriteFile("candidate", SealedKeys(SecondRun({{"host.fpdate", "19700101-000000"}})));
  const Result r = Match({"--json", "--max-age", "0", "--now", "20000301-000000", reference, candidate});
  EXPECT_EQ(951868800, nlohmann::json::parse(r.out)["age"]["ageSeconds"]);
}

// Without --now the age is judged against the clock.
TEST(RunMatch, AgeAgainstTheClock) {
  const std::string reference = WriteFile("reference", SealedKeys(Fingerprint()));
  const struct {
    const char* date;
    int code;
  } cases[] = {{"19990101-000000", 1}, {"99991231-235959", 1}};
  for (const auto& c : cases) {
    const std::string candidate =
        WriteFile("candidate", SealedKeys(SecondRun({{"host.fpdate", std::string(c.date)}})));
    const Result r = Match({"--max-age", "3650", reference, candidate});
    EXPECT_EQ(c.code, r.code) << c.date << "\n" << r.out;
  }
}

TEST(RunMatch, JsonHoldsTheSameResult) {
  const std::string reference = WriteFile("reference", SealedKeys(Fingerprint()));
  const std::string candidate = WriteFile(
      "candidate",
      SealedKeys(SecondRun({{"host.macaddress", std::nullopt}, {"host.hostname", "WS-\xe9\n2"}})));
  const Result r = Match({"--json", "--tolerate", "2", "--require", "productkey", "--max-age", "7",
                          "--now", "20261218-000000", reference, candidate});
  ASSERT_EQ(0, r.code) << r.err;
  ASSERT_EQ(r.out.size() - 1, r.out.find('\n')) << "one line";
  EXPECT_EQ(
      nlohmann::json::parse(R"({"match":true,
        "facts":[{"name":"host.hostname","state":"changed","reference":"WS-01","candidate":"WS-\u00e9\n2"},
                 {"name":"host.productkey","state":"same","reference":"BCDFG-HJKMP-QRTVW-XY234-6789B",
                  "candidate":"BCDFG-HJKMP-QRTVW-XY234-6789B"},
                 {"name":"host.macaddress","state":"missing","reference":"00-1A-2B-3C-4D-5E"}],
        "differing":2,"tolerate":2,"require":["host.productkey"],
        "age":{"state":"within","maxAgeDays":7,"fpdate":"20261217-091200","ageSeconds":53280},
        "sameRequest":false,
        "reasons":["2 of 3 identity facts differ, within --tolerate 2"]})"),
      nlohmann::json::parse(r.out));

  const Result none = Match({"--json", reference, reference});
  ASSERT_EQ(0, none.code) << none.err;
  const auto json = nlohmann::json::parse(none.out);
  EXPECT_TRUE(json["age"].is_null());
  EXPECT_EQ(true, json["sameRequest"]);
  EXPECT_EQ(nlohmann::json::array(), json["reasons"]);
}

// A crafted value cannot add a line, hide the verdict or pass for a judgement.
TEST(RunMatch, ValuesCannotForgeLines) {
  const std::string forged = "WS-01\nverdict  match";
  const std::string reference = WriteFile("reference", SealedKeys(Fingerprint()));
  const std::string candidate = WriteFile(
      "candidate", SealedKeys(SecondRun({{"host.hostname", forged}, {"host.fpdate", "x\r\x1b[1A"}})));
  const Result r = Match({"--max-age", "1", reference, candidate});
  EXPECT_EQ(1, r.code);
  EXPECT_EQ(
      "changed  host.hostname=WS-01 -> WS-01\\x0Averdict  match\n"
      "same     host.productkey=BCDFG-HJKMP-QRTVW-XY234-6789B\n"
      "same     host.macaddress=00-1A-2B-3C-4D-5E\n"
      "age      not a date: host.fpdate=x\\x0D\\x1B[1A\n",
      r.out.substr(0, r.out.size() - LastLine(r.out).size()));
  EXPECT_EQ(0u, LastLine(r.out).find("verdict  no match: "));
}

// A value holding " -> " cannot move where a changed line splits: the two
// pairs below printed the same line before match took diff's escape.
TEST(RunMatch, ChangedLineSplitsOneWayOnly) {
  const struct {
    const char* reference;
    const char* candidate;
    const char* line;
  } cases[] = {
      {"a -> b", "c", "changed  host.hostname=a -\\x3E b -> c\n"},
      {"a", "b -> c", "changed  host.hostname=a -> b -\\x3E c\n"},
  };
  for (const auto& c : cases) {
    const std::string reference = WriteFile("reference", SealedKeys(Fingerprint({{"host.hostname", c.reference}})));
    const std::string candidate = WriteFile("candidate", SealedKeys(SecondRun({{"host.hostname", c.candidate}})));
    const Result r = Match({reference, candidate});
    EXPECT_EQ(1, r.code) << r.err;
    EXPECT_EQ(0u, r.out.find(c.line)) << r.out;
  }
}

TEST(RunMatch, UnreadableTextsGiveTheirCodeAndName) {
  const std::string good = WriteFile("good", "FINGERPRINT:[\r\n" + SealedKeys(Fingerprint()) + "\r\n]\r\n");
  std::string damaged = SealedKeys(SecondRun());
  damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'Y' ? 'M' : 'Y';
  const std::string crc = WriteFile("damaged", damaged);
  const std::string garbage = WriteFile("garbage", "NOT A SEALED TEXT\n");
  const std::string missing = ::testing::TempDir() + "tallyvar_cli_no_such_file";
  std::remove(missing.c_str());
  const struct {
    std::vector<std::string> args;
    int code;
    std::string err;
  } cases[] = {
      {{good, crc}, 3, "tallyvar match: " + crc + ": " + kCrcMessage},
      {{crc, good}, 3, "tallyvar match: " + crc + ": " + kCrcMessage},
      {{garbage, crc}, 2, "tallyvar match: " + garbage + ": " + kCodecMessage},
      {{good, missing}, 9, "tallyvar match: " + missing + ": File doesn't exist\n"},
      {{"--json", good, good, "--mode", "2"}, 2, "tallyvar match: " + good + ": " + kCodecMessage},
  };
  for (const auto& c : cases) {
    const Result r = Match(c.args);
    EXPECT_EQ(c.code, r.code) << c.err;
    EXPECT_EQ(c.err, r.err);
    EXPECT_EQ("", r.out) << c.err;
  }
  EXPECT_EQ(0, Match({good, good}).code);
}

// Every mistake exits 64 with nothing on the output, so none reads as a
// judgement.
TEST(RunMatch, UsageErrors) {
  const std::string good = WriteFile("good", SealedKeys(Fingerprint()));
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{good}, "CANDIDATE is missing"},
      {{"--help", good, good}, "--help goes without operands"},
      {{good, "--help"}, "--help goes without operands"},
      {{"--tolerate", "3", good, good}, "--tolerate needs a whole number from 0 to 2, not '3'"},
      {{"--tolerate", "-1", good, good}, "--tolerate needs a whole number from 0 to 2, not '-1'"},
      {{"--tolerate", "1x", good, good}, "--tolerate needs a whole number from 0 to 2, not '1x'"},
      {{"--tolerate", "99999999999", good, good},
       "--tolerate needs a whole number from 0 to 2, not '99999999999'"},
      {{"--max-age=", good, good}, "--max-age needs a whole number of 0 or more, not ''"},
      {{good, good, "--max-age"}, "--max-age needs a value"},
      {{"--require", "fpguid", good, good},
       "--require takes hostname, productkey or macaddress, not 'fpguid'"},
      {{"--require", "host.fpdate", good, good},
       "--require takes hostname, productkey or macaddress, not 'host.fpdate'"},
      {{"--require", "hostname,", good, good},
       "--require takes hostname, productkey or macaddress, not ''"},
      {{"--require", "MACADDRESS", good, good},
       "--require takes hostname, productkey or macaddress, not 'MACADDRESS'"},
      {{"--now", "20270101-000000", good, good}, "--now goes with --max-age"},
      {{"--max-age", "1", "--now", "20270101", good, good},
       "--now needs a date, YYYY-MM-DD or yyyymmdd-hhmmss (UTC), not '20270101'"},
      {{"--max-age", "1", "--now", "2027-1-01", good, good},
       "--now needs a date, YYYY-MM-DD or yyyymmdd-hhmmss (UTC), not '2027-1-01'"},
      // Either form of a day that does not exist says so.
      {{"--max-age", "1", "--now", "2027-02-29", good, good}, "--now: 2027-02-29 is not a date"},
      {{"--max-age", "1", "--now", "20270229-120000", good, good}, "--now: 20270229-120000 is not a date"},
      {{"--max-age", "1", "--now", "20270228-240000", good, good}, "--now: 20270228-240000 is not a date"},
      {{"--xml", good, good}, "unknown option '--xml'"},
  };
  for (const auto& c : cases) {
    const Result r = Match(c.args);
    EXPECT_EQ(64, r.code) << c.message;
    EXPECT_EQ(std::string("tallyvar match: ") + c.message + "\nTry 'tallyvar match --help'.\n", r.err);
    EXPECT_EQ("", r.out) << c.message;
  }
  const Result help = Match({"--help"});
  EXPECT_EQ(0, help.code);
  for (const char* word : {"--tolerate", "--require", "--max-age", "--now", "--json", "14 hours",
                           "\n  1   the machines do not match\n"})
    EXPECT_NE(std::string::npos, help.out.find(word)) << word;
}

}  // namespace
