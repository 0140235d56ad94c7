// tallyvar match: whether two fingerprints come from the same machine.
//
// Only the identity facts host.hostname, host.productkey and host.macaddress
// are compared; host.fpguid and host.fpdate describe one run of the
// collector, so two runs on one machine differ in them and that never
// counts. A fact that one side lacks counts as differing, and so does one
// that both lack (nothing shows that the machines agree on it).
//
// Output, one line per identity fact in a fixed order, each a word padded to
// nine columns and then name=value escaped as `read` prints it (the help
// text lists the lines); then the age judgement, the same-request line and
// the verdict. Our own words always come before the text's values, so a
// value can never pass for a judgement. --json prints the same as one JSON
// object on one line (strings as cli/keyoutput.h writes them).
//
// A usage error is 64 and never 1, so that a mistake never reads as a
// judgement.
#include <climits>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/keyoutput.h"
#include "cli/lineescape.h"
#include "cli/readsealed.h"
#include "cli/subcommand.h"
#include "container/klicencefile.h"
#include "licence/identity.h"
#include "licence/utcstamp.h"

using namespace tallyvar::licence;

namespace {

const char kGuidKey[] = "host.fpguid";
const char kDateKey[] = "host.fpdate";

// host.fpdate carries no zone: local clocks run from UTC-12 to UTC+14.
const int64_t kZoneAllowanceSeconds = 14 * 60 * 60;

enum class AgeState { kUnchecked, kWithin, kOlder, kFuture, kNotADate, kMissing };

struct FactResult {
  const IdentityFact* fact;
  FactState state;
  const std::string* reference;  // null when REFERENCE lacks the fact (or holds "n/a")
  const std::string* candidate;  // null when CANDIDATE lacks it
};

struct MatchResult {
  FactResult facts[kIdentityFactCount];
  IdentityJudgement identity;
  AgeState age = AgeState::kUnchecked;
  const std::string* date = nullptr;  // the candidate's host.fpdate
  int64_t ageSeconds = 0;             // now - date, when the date reads
  const std::string* sameGuid = nullptr;
  bool match = false;
};

struct Rules {
  IdentityPolicy identity;
  int maxAgeDays = -1;  // -1: no age check
  int64_t now = 0;
};

MatchResult Compare(const Keys& reference, const Keys& candidate, const Rules& rules) {
  MatchResult result;
  FactState states[kIdentityFactCount];
  for (size_t f = 0; f < kIdentityFactCount; ++f) {
    FactResult& fact = result.facts[f];
    fact.fact = &kIdentityFacts[f];
    fact.reference = FindIdentityValue(reference, fact.fact->name);
    fact.candidate = FindIdentityValue(candidate, fact.fact->name);
    states[f] = ClassifyFact(fact.reference != nullptr, fact.candidate != nullptr,
                             fact.reference != nullptr && fact.candidate != nullptr &&
                                 *fact.reference == *fact.candidate);
    fact.state = states[f];
  }
  result.identity = JudgeIdentity(states, rules.identity);

  if (rules.maxAgeDays >= 0) {
    result.date = FindFact(candidate, kDateKey);
    int64_t stamp = 0;
    if (result.date == nullptr) {
      result.age = AgeState::kMissing;
    } else if (!ParseUtcStamp(*result.date, &stamp)) {
      result.age = AgeState::kNotADate;
    } else {
      result.ageSeconds = rules.now - stamp;
      if (result.ageSeconds < -kZoneAllowanceSeconds)
        result.age = AgeState::kFuture;
      else if (result.ageSeconds > rules.maxAgeDays * kSecondsPerDay + kZoneAllowanceSeconds)
        result.age = AgeState::kOlder;
      else
        result.age = AgeState::kWithin;
    }
  }

  const std::string* guid = FindFact(reference, kGuidKey);
  const std::string* otherGuid = FindFact(candidate, kGuidKey);
  if (guid != nullptr && otherGuid != nullptr && *guid == *otherGuid) result.sameGuid = guid;

  result.match = result.identity.match &&
                 (result.age == AgeState::kUnchecked || result.age == AgeState::kWithin);
  return result;
}

const char* AgeWord(AgeState state) {
  switch (state) {
    case AgeState::kUnchecked: return "unchecked";
    case AgeState::kWithin: return "within";
    case AgeState::kOlder: return "older";
    case AgeState::kFuture: return "future";
    case AgeState::kNotADate: return "not a date";
    case AgeState::kMissing: return "missing";
  }
  return "";
}

std::string Days(int days) {
  return std::to_string(days) + (days == 1 ? " day" : " days");
}

// Why the machines do not match, or how they do; our own words only.
std::vector<std::string> Reasons(const MatchResult& result, const Rules& rules) {
  const std::string tolerance = "--tolerate " + std::to_string(rules.identity.tolerate);
  std::vector<std::string> reasons = IdentityFailures(result.identity, tolerance);
  const std::string days = Days(rules.maxAgeDays);
  switch (result.age) {
    case AgeState::kOlder: reasons.push_back("host.fpdate is older than " + days); break;
    case AgeState::kFuture: reasons.push_back("host.fpdate lies in the future"); break;
    case AgeState::kNotADate:
      reasons.push_back("host.fpdate is not a date (yyyymmdd-hhmmss)");
      break;
    case AgeState::kMissing: reasons.push_back("the candidate has no host.fpdate"); break;
    default: break;
  }
  if (result.match) {
    const std::string tolerated = ToleratedDifference(result.identity, tolerance);
    if (!tolerated.empty()) reasons.push_back(tolerated);
  }
  return reasons;
}

std::string Join(const std::vector<std::string>& items, const char* separator) {
  std::string joined;
  for (const std::string& item : items) {
    if (!joined.empty()) joined += separator;
    joined += item;
  }
  return joined;
}

std::string TextOutput(const MatchResult& result, const Rules& rules) {
  std::string out;
  for (const FactResult& fact : result.facts) {
    std::string word = FactStateWord(fact.state);
    word.resize(9, ' ');
    switch (fact.state) {
      case FactState::kSame:
      case FactState::kMissing: AppendKeyLine(&out, word, fact.fact->name, *fact.reference); break;
      case FactState::kChanged:
        AppendChangedKeyLine(&out, word, fact.fact->name, *fact.reference, *fact.candidate);
        break;
      case FactState::kAdded: AppendKeyLine(&out, word, fact.fact->name, *fact.candidate); break;
      case FactState::kAbsent: out += word + fact.fact->name + "\n"; break;
    }
  }
  if (result.age != AgeState::kUnchecked) {
    std::string judgement = "age      ";
    if (result.age == AgeState::kWithin)
      judgement += "within " + Days(rules.maxAgeDays);
    else if (result.age == AgeState::kOlder)
      judgement += "older than " + Days(rules.maxAgeDays);
    else if (result.age == AgeState::kFuture)
      judgement += "in the future";
    else
      judgement += AgeWord(result.age);
    if (result.date != nullptr)
      AppendKeyLine(&out, judgement + ": ", kDateKey, *result.date);
    else
      out += judgement + ": " + kDateKey + "\n";
  }
  if (result.sameGuid != nullptr)
    AppendKeyLine(&out, "request  the same request sent twice: ", kGuidKey, *result.sameGuid);
  const std::vector<std::string> reasons = Reasons(result, rules);
  out += result.match ? "verdict  match" : "verdict  no match";
  if (!reasons.empty()) out += ": " + Join(reasons, "; ");
  return out + "\n";
}

std::string JsonOutput(const MatchResult& result, const Rules& rules) {
  std::string out = std::string("{\"match\":") + (result.match ? "true" : "false");
  out += ",\"facts\":[";
  for (size_t f = 0; f < kIdentityFactCount; ++f) {
    const FactResult& fact = result.facts[f];
    if (f > 0) out += ',';
    out += "{\"name\":" + JsonString(fact.fact->name) + ",\"state\":" +
           JsonString(FactStateWord(fact.state));
    if (fact.reference != nullptr) out += ",\"reference\":" + JsonString(*fact.reference);
    if (fact.candidate != nullptr) out += ",\"candidate\":" + JsonString(*fact.candidate);
    out += '}';
  }
  out += "],\"differing\":" + std::to_string(result.identity.differing) +
         ",\"tolerate\":" + std::to_string(rules.identity.tolerate) + ",\"require\":[";
  bool first = true;
  for (size_t f = 0; f < kIdentityFactCount; ++f) {
    if (!rules.identity.required[f]) continue;
    if (!first) out += ',';
    first = false;
    out += JsonString(kIdentityFacts[f].name);
  }
  out += "],\"age\":";
  if (result.age == AgeState::kUnchecked) {
    out += "null";
  } else {
    out += "{\"state\":" + JsonString(AgeWord(result.age)) +
           ",\"maxAgeDays\":" + std::to_string(rules.maxAgeDays);
    if (result.date != nullptr) out += ",\"fpdate\":" + JsonString(*result.date);
    if (result.age != AgeState::kMissing && result.age != AgeState::kNotADate)
      out += ",\"ageSeconds\":" + std::to_string(result.ageSeconds);
    out += '}';
  }
  out += std::string(",\"sameRequest\":") + (result.sameGuid != nullptr ? "true" : "false");
  out += ",\"reasons\":[";
  const std::vector<std::string> reasons = Reasons(result, rules);
  for (size_t i = 0; i < reasons.size(); ++i) out += (i > 0 ? "," : "") + JsonString(reasons[i]);
  return out + "]}\n";
}

struct MatchOptions {
  SealingOptions sealing;
  int tolerate = 0;
  std::vector<std::string> require;
  int maxAgeDays = -1;
  int64_t now = 0;
  bool hasNow = false;
  bool json = false;
  std::string files[2];
};

int Match(const MatchOptions& options, CommandContext& context) {
  Rules rules;
  std::string badItem;
  rules.identity.tolerate = options.tolerate;
  if (!ParseRequiredFacts(options.require, rules.identity.required, &badItem))
    return context.Usage(std::string(kRequiredFactsRule) + ", not " + Quoted(badItem));
  rules.maxAgeDays = options.maxAgeDays;
  if (options.hasNow) {
    if (options.maxAgeDays < 0) return context.Usage("--now goes with --max-age");
    rules.now = options.now;
  } else {
    rules.now = static_cast<int64_t>(std::time(nullptr));
  }

  SealedReader reader(options.sealing);
  Keys keys[2];
  for (int i = 0; i < 2; ++i)
    if (const int rc = ReadSealedFile(reader, context, options.files[i], &keys[i]); rc != kExitOk) return rc;
  const MatchResult result = Compare(keys[0], keys[1], rules);
  return context.Finish(options.json ? JsonOutput(result, rules) : TextOutput(result, rules),
                        result.match ? kExitOk : kExitNo);
}

}  // namespace

void DeclareMatch(CommandDeclaration& command) {
  auto options = std::make_shared<MatchOptions>();
  command.Summary("tell whether two fingerprints come from the same machine");
  command.Describe(
      "Tells whether two fingerprints (files holding a sealed text in any form\n"
      "'tallyvar read' accepts) come from the same machine. Only the identity facts\n"
      "host.hostname, host.productkey and host.macaddress are compared; host.fpguid\n"
      "and host.fpdate describe one run, so two runs on one machine differ in them.\n"
      "A fact missing from either side counts as differing.\n"
      "host.fpdate is the customer's local time without a time zone, so --max-age\n"
      "reads it as UTC with 14 hours allowed either way. A missing or malformed\n"
      "host.fpdate fails --max-age.\n"
      "\n"
      "One line per identity fact: \"same     name=value\", \"changed  name=old -> new\",\n"
      "\"missing  name=value\" (only in REFERENCE), \"added    name=value\" (only in\n"
      "CANDIDATE) or \"absent   name\" (in neither). Then, with --max-age,\n"
      "\"age      within|older than DAYS days|in the future|not a date|missing: ...\";\n"
      "\"request  the same request sent twice: host.fpguid=...\" when both texts\n"
      "carry the same host.fpguid; and \"verdict  match\" (with what it tolerated)\n"
      "or \"verdict  no match: WHY\".\n\n" +
      std::string(kEscapeHelp));
  DeclareSealingOptions(command, &options->sealing);
  command.WholeNumber("--tolerate", &options->tolerate, 0, static_cast<int>(kIdentityFactCount) - 1, "N",
                      "up to N identity facts may differ (default 0)");
  command.RepeatableOption("--require", &options->require, "FACT[,FACT]",
                           "facts that must be the same even under --tolerate:\n"
                           "hostname, productkey, macaddress (or host.NAME); repeatable");
  command.WholeNumber("--max-age", &options->maxAgeDays, 0, INT_MAX, "DAYS",
                      "refuse a CANDIDATE whose host.fpdate is more than DAYS\n"
                      "days old or lies in the future");
  command.DateOption("--now", &options->now, CommandDeclaration::kDayStart,
                     "take this time as now (default: the clock)", &options->hasNow);
  command.Flag("--json", &options->json, "print the result as one JSON object");
  command.Operand("REFERENCE", &options->files[0], "the fingerprint the machine was registered with");
  command.Operand("CANDIDATE", &options->files[1], "the fingerprint to judge");
  command.ExitCodes({kExitNo, kExitCodecError, kExitCrcError, kExitWrongMarkers, kExitUnreadable, kExitXmlError,
                     kExitNoSuchFile});
  command.ExitCode(kExitNo, "the machines do not match");
  command.Example("tallyvar match registered.txt request.txt");
  command.Example("tallyvar match --tolerate 1 --require macaddress --max-age 30 registered.txt request.txt");
  command.Runs([options](CommandContext& context) { return Match(*options, context); });
}
