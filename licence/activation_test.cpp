#include "licence/activation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

using namespace tallyvar::licence;

namespace {

const char kLicence[] = "LICENCE:[\nformat=2\n]\n";

std::string Answer(const std::string& members) {
  return std::string("{\"licence\":\"LICENCE:[\\nformat=2\\n]\\n\",\"machine\":7,\"verdict\":\"known\",") + members +
         "}";
}

TEST(ActivationRequest, IsOneObjectOfTheTwoTextsEscapedAsJson) {
  const std::string fingerprint = "FINGERPRINT:[\r\nABC\"\\\r\n]";
  const std::string body = ActivationRequest(fingerprint, "ABCD-EFGH");
  EXPECT_EQ(body.rfind("{\"fingerprint\":", 0), 0u) << body;
  const nlohmann::json json = nlohmann::json::parse(body);
  ASSERT_EQ(json.size(), 2u);
  EXPECT_EQ(json["fingerprint"], fingerprint);
  EXPECT_EQ(json["code"], "ABCD-EFGH");
}

TEST(ActivationUrl, AppendsTheApiPathToTheDesksAddressAndRefusesAnyOtherUrl) {
  struct Case {
    const char* server;
    const char* url;  // "" for a refusal
  } cases[] = {
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/api/v1/activations"},
      {"https://desk.example.com/", "https://desk.example.com/api/v1/activations"},
      {"HTTPS://desk.example.com/licences//", "HTTPS://desk.example.com/licences/api/v1/activations"},
      {"http://[::1]:9000", "http://[::1]:9000/api/v1/activations"},
      {"ftp://desk.example.com", ""},
      {"desk.example.com", ""},
      {"http://", ""},
      {"http:///path", ""},
      {"http://:8080", ""},
      {"https://user:secret@desk.example.com", ""},
      {"https://desk.example.com/?x=1", ""},
      {"https://desk.example.com/#top", ""},
      {"https://desk.example.com/a b", ""},
      {"https://desk.example.com/\n", ""},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(ActivationUrl(c.server, &why), c.url) << c.server;
    EXPECT_EQ(why.empty(), *c.url != '\0') << c.server << ": " << why;
    EXPECT_EQ(why.find("secret"), std::string::npos) << why;
  }
  std::string why;
  EXPECT_EQ(ActivationUrl("https://d.example/" + std::string(kMaxServerUrl, 'a'), &why), "");
}

TEST(SendsInTheClear, IsPlainHttpToAnotherHost) {
  const struct {
    const char* server;
    bool clear;
  } cases[] = {
      {"http://desk.example.com", true},     {"http://10.0.0.5:8080/desk", true},
      {"http://localhost.example.com", true}, {"https://desk.example.com", false},
      {"http://localhost:8080", false},       {"HTTP://LOCALHOST", false},
      {"http://127.0.0.1:9000/", false},      {"http://[::1]:9000", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SendsInTheClear(c.server), c.clear) << c.server;
}

// The code is a secret: no reason quotes it.
TEST(ActivationCodeProblem, RefusesWhatCannotBeACodeWithoutQuotingIt) {
  EXPECT_EQ(ActivationCodeProblem("7K3Q-M9XD-2F4H-8P0R-T6WB-Z1C5-N"), "");
  for (const std::string& code :
       {std::string(), std::string("SECRET CODE"), std::string("SECRET\tCODE"), std::string("SECR\xC3\x89T"),
        std::string(kMaxActivationCode + 1, 'S')}) {
    const std::string why = ActivationCodeProblem(code);
    EXPECT_NE(why, "") << code;
    EXPECT_EQ(why.find("SECR"), std::string::npos) << why;
  }
}

TEST(ActivationAnswer, ReadsTheLicenceAndWhatTheDeskJudged) {
  const ActivationAnswer a = ReadActivationAnswer(
      200, Answer("\"changed\":[{\"fact\":\"host.macaddress\",\"before\":\"001A2B3C4D5E\",\"after\":\"02005E102030\"}],"
                  "\"seats_used\":1,\"seats\":3,\"serial\":\"a later field\""));
  ASSERT_EQ(a.kind, ActivationAnswerKind::kLicence) << a.why;
  EXPECT_EQ(a.licence, kLicence);
  EXPECT_EQ(a.machine, 7);
  EXPECT_TRUE(a.known);
  ASSERT_EQ(a.changed.size(), 1u);
  EXPECT_EQ(a.changed[0].fact, "host.macaddress");
  EXPECT_EQ(a.changed[0].before, "001A2B3C4D5E");
  EXPECT_EQ(a.changed[0].after, "02005E102030");
  EXPECT_EQ(a.seatsUsed, 1);
  EXPECT_EQ(a.seats, 3);
}

TEST(ActivationAnswer, ReadsTheDesksRefusal) {
  const ActivationAnswer a =
      ReadActivationAnswer(409, R"({"error":"seat-limit","message":"every seat is in use\u001b[2J"})");
  ASSERT_EQ(a.kind, ActivationAnswerKind::kRefusal) << a.why;
  EXPECT_EQ(a.status, 409);
  EXPECT_EQ(a.error, "seat-limit");
  EXPECT_EQ(a.message, "every seat is in use\x1b[2J");  // the caller escapes it
}

TEST(ActivationAnswer, RefusesEveryAnswerTheDeskDoesNotGive) {
  const std::string seats = "\"changed\":[],\"seats_used\":1,\"seats\":1";
  std::string deep = "[";
  for (int i = 0; i < 100000; ++i) deep += "[";
  struct Case {
    const char* name;
    int status;
    std::string body;
  } cases[] = {
      {"redirect", 307, Answer(seats)},
      {"another success", 201, Answer(seats)},
      {"empty", 200, ""},
      {"HTML from a proxy", 502, "<html><body>Bad gateway</body></html>"},
      {"not an object", 200, "[1,2]"},
      {"trailing bytes", 200, Answer(seats) + "x"},
      {"two objects", 200, Answer(seats) + Answer(seats)},
      {"invalid UTF-8", 200, Answer(seats + ",\"x\":\"\xC3\"")},
      {"over the limit", 200, Answer(seats + ",\"x\":\"" + std::string(kMaxActivationAnswer, 'x') + "\"")},
      {"deeply nested", 200, deep},
      {"nested below changed", 200,
       Answer("\"changed\":[{\"fact\":{\"a\":[1]},\"before\":\"\",\"after\":\"\"}],\"seats_used\":1,\"seats\":1")},
      {"no licence", 200, R"({"machine":7,"verdict":"new","changed":[],"seats_used":1,"seats":1})"},
      {"empty licence", 200, R"({"licence":"","machine":7,"verdict":"new","changed":[],"seats_used":1,"seats":1})"},
      {"licence a number", 200, R"({"licence":5,"machine":7,"verdict":"new","changed":[],"seats_used":1,"seats":1})"},
      {"machine 0", 200, R"({"licence":"L","machine":0,"verdict":"new","changed":[],"seats_used":1,"seats":1})"},
      {"machine a fraction", 200,
       R"({"licence":"L","machine":1.5,"verdict":"new","changed":[],"seats_used":1,"seats":1})"},
      {"machine a text", 200, R"({"licence":"L","machine":"7","verdict":"new","changed":[],"seats_used":1,"seats":1})"},
      {"machine beyond 64 bits", 200,
       R"({"licence":"L","machine":18446744073709551615,"verdict":"new","changed":[],"seats_used":1,"seats":1})"},
      {"another verdict", 200, Answer(seats).replace(Answer(seats).find("known"), 5, "maybe")},
      {"changed not a list", 200, Answer(R"("changed":{},"seats_used":1,"seats":1)")},
      {"changed a list of texts", 200, Answer(R"("changed":["host.hostname"],"seats_used":1,"seats":1)")},
      {"change without its fact", 200, Answer(R"("changed":[{"before":"a","after":"b"}],"seats_used":1,"seats":1)")},
      {"seats negative", 200, Answer(R"("changed":[],"seats_used":-1,"seats":1)")},
      {"no seats", 200, Answer(R"("changed":[],"seats_used":1)")},
      {"error without a message", 404, R"({"error":"no-record"})"},
      {"error name a sentence", 404, R"({"error":"You have won! Call us","message":"x"})"},
      {"error name with a line end", 404, "{\"error\":\"no-record\\n\",\"message\":\"x\"}"},
      {"error name too long", 404, "{\"error\":\"" + std::string(33, 'a') + "\",\"message\":\"x\"}"},
      {"error message too long", 404, "{\"error\":\"no-record\",\"message\":\"" + std::string(5000, 'm') + "\"}"},
  };
  for (const Case& c : cases) {
    const ActivationAnswer a = ReadActivationAnswer(c.status, c.body);
    EXPECT_EQ(a.kind, ActivationAnswerKind::kMalformed) << c.name;
    EXPECT_NE(a.why, "") << c.name;
    EXPECT_EQ(a.status, c.status) << c.name;
  }
}

}  // namespace
