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

namespace {

struct IdentityFact {
  const char* name;       // as the fingerprint holds it
  const char* shortName;  // as --require also takes it
};
const IdentityFact kIdentityFacts[] = {
    {"host.hostname", "hostname"},
    {"host.productkey", "productkey"},
    {"host.macaddress", "macaddress"},
};
const size_t kFactCount = sizeof kIdentityFacts / sizeof kIdentityFacts[0];
const char kGuidKey[] = "host.fpguid";
const char kDateKey[] = "host.fpdate";

const int64_t kSecondsPerDay = 24 * 60 * 60;
// host.fpdate carries no zone: local clocks run from UTC-12 to UTC+14.
const int64_t kZoneAllowanceSeconds = 14 * 60 * 60;

enum class FactState { kSame, kChanged, kMissing, kAdded, kAbsent };
enum class AgeState { kUnchecked, kWithin, kOlder, kFuture, kNotADate, kMissing };

struct FactResult {
  const IdentityFact* fact;
  FactState state;
  const std::string* reference;  // null when REFERENCE lacks the fact
  const std::string* candidate;  // null when CANDIDATE lacks it
};

struct MatchResult {
  FactResult facts[kFactCount];
  size_t differing = 0;
  std::vector<const IdentityFact*> requiredDiffering;
  AgeState age = AgeState::kUnchecked;
  const std::string* date = nullptr;  // the candidate's host.fpdate
  int64_t ageSeconds = 0;             // now - date, when the date reads
  const std::string* sameGuid = nullptr;
  bool match = false;
};

const std::string* Find(const Keys& keys, std::string_view name) {
  for (const auto& key : keys)
    if (key.first == name) return &key.second;
  return nullptr;
}

// Seconds since 1970-01-01 00:00:00 of a "yyyymmdd-hhmmss" stamp read as UTC.
// False for any other text, an impossible date (20270229) or time (246000).
bool ParseStamp(std::string_view text, int64_t* seconds) {
  if (text.size() != 15 || text[8] != '-') return false;
  int fields[6];
  const size_t starts[6] = {0, 4, 6, 9, 11, 13}, lengths[6] = {4, 2, 2, 2, 2, 2};
  for (int f = 0; f < 6; ++f) {
    fields[f] = 0;
    for (size_t i = starts[f]; i < starts[f] + lengths[f]; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      fields[f] = fields[f] * 10 + (text[i] - '0');
    }
  }
  const int year = fields[0], month = fields[1], day = fields[2];
  static const int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month < 1 || month > 12 || day < 1 ||
      day > kDaysInMonth[month - 1] + (month == 2 && leap ? 1 : 0) || fields[3] > 23 ||
      fields[4] > 59 || fields[5] > 59)
    return false;
  // Days from the civil date, counting years from March so that the leap day
  // comes last.
  const int64_t y = year - (month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yearOfEra = y - era * 400;
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const int64_t days = era * 146097 + dayOfEra - 719468;
  *seconds = days * kSecondsPerDay + fields[3] * 3600 + fields[4] * 60 + fields[5];
  return true;
}

// The facts --require names, each once, in table order. False with *error
// for a name that is no identity fact.
bool ParseRequired(const std::vector<std::string>& texts, bool required[kFactCount],
                   std::string* error) {
  for (const std::string& text : texts) {
    std::string_view rest(text);
    for (;;) {
      const size_t comma = rest.find(',');
      const std::string_view item = rest.substr(0, comma);
      size_t f = 0;
      while (f < kFactCount && item != kIdentityFacts[f].name &&
             item != kIdentityFacts[f].shortName)
        ++f;
      if (f == kFactCount) {
        *error = "--require takes hostname, productkey or macaddress, not '" +
                 std::string(item) + "'";
        return false;
      }
      required[f] = true;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return true;
}

struct Rules {
  int tolerate = 0;
  bool required[kFactCount] = {};
  int maxAgeDays = -1;  // -1: no age check
  int64_t now = 0;
};

MatchResult Compare(const Keys& reference, const Keys& candidate, const Rules& rules) {
  MatchResult result;
  for (size_t f = 0; f < kFactCount; ++f) {
    FactResult& fact = result.facts[f];
    fact.fact = &kIdentityFacts[f];
    fact.reference = Find(reference, fact.fact->name);
    fact.candidate = Find(candidate, fact.fact->name);
    if (fact.reference != nullptr && fact.candidate != nullptr)
      fact.state = *fact.reference == *fact.candidate ? FactState::kSame : FactState::kChanged;
    else if (fact.reference != nullptr)
      fact.state = FactState::kMissing;
    else
      fact.state = fact.candidate != nullptr ? FactState::kAdded : FactState::kAbsent;
    if (fact.state == FactState::kSame) continue;
    ++result.differing;
    if (rules.required[f]) result.requiredDiffering.push_back(fact.fact);
  }

  if (rules.maxAgeDays >= 0) {
    result.date = Find(candidate, kDateKey);
    int64_t stamp = 0;
    if (result.date == nullptr) {
      result.age = AgeState::kMissing;
    } else if (!ParseStamp(*result.date, &stamp)) {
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

  const std::string* guid = Find(reference, kGuidKey);
  const std::string* otherGuid = Find(candidate, kGuidKey);
  if (guid != nullptr && otherGuid != nullptr && *guid == *otherGuid) result.sameGuid = guid;

  result.match = result.differing <= static_cast<size_t>(rules.tolerate) &&
                 result.requiredDiffering.empty() &&
                 (result.age == AgeState::kUnchecked || result.age == AgeState::kWithin);
  return result;
}

const char* StateWord(FactState state) {
  switch (state) {
    case FactState::kSame: return "same";
    case FactState::kChanged: return "changed";
    case FactState::kMissing: return "missing";
    case FactState::kAdded: return "added";
    case FactState::kAbsent: return "absent";
  }
  return "";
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
  std::vector<std::string> reasons;
  const std::string differing = std::to_string(result.differing) + " of " +
                                std::to_string(kFactCount) + " identity facts " +
                                (result.differing == 1 ? "differs" : "differ");
  const std::string tolerated = "--tolerate " + std::to_string(rules.tolerate);
  if (result.differing > static_cast<size_t>(rules.tolerate))
    reasons.push_back(differing + ", more than " + tolerated);
  for (const IdentityFact* fact : result.requiredDiffering)
    reasons.push_back(std::string(fact->name) + " differs and is required");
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
  if (result.match && result.differing > 0)
    reasons.push_back(differing + ", within " + tolerated);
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
    std::string word = StateWord(fact.state);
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
  for (size_t f = 0; f < kFactCount; ++f) {
    const FactResult& fact = result.facts[f];
    if (f > 0) out += ',';
    out += "{\"name\":" + JsonString(fact.fact->name) + ",\"state\":" +
           JsonString(StateWord(fact.state));
    if (fact.reference != nullptr) out += ",\"reference\":" + JsonString(*fact.reference);
    if (fact.candidate != nullptr) out += ",\"candidate\":" + JsonString(*fact.candidate);
    out += '}';
  }
  out += "],\"differing\":" + std::to_string(result.differing) +
         ",\"tolerate\":" + std::to_string(rules.tolerate) + ",\"require\":[";
  bool first = true;
  for (size_t f = 0; f < kFactCount; ++f) {
    if (!rules.required[f]) continue;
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
  std::string now;
  bool hasNow = false;
  bool json = false;
  std::string files[2];
};

int Match(const MatchOptions& options, CommandContext& context) {
  Rules rules;
  std::string error;
  rules.tolerate = options.tolerate;
  if (!ParseRequired(options.require, rules.required, &error)) return context.Usage(error);
  rules.maxAgeDays = options.maxAgeDays;
  if (options.hasNow) {
    if (options.maxAgeDays < 0) return context.Usage("--now goes with --max-age");
    if (!ParseStamp(options.now, &rules.now))
      return context.Usage("--now needs a time as yyyymmdd-hhmmss, not '" +
                           EscapeText(options.now, EscapeAs::kMessage) + "'");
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
  command.WholeNumber("--tolerate", &options->tolerate, 0, static_cast<int>(kFactCount) - 1, "N",
                      "up to N identity facts may differ (default 0)");
  command.RepeatableOption("--require", &options->require, "FACT[,FACT]",
                           "facts that must be the same even under --tolerate:\n"
                           "hostname, productkey, macaddress (or host.NAME); repeatable");
  command.WholeNumber("--max-age", &options->maxAgeDays, 0, INT_MAX, "DAYS",
                      "refuse a CANDIDATE whose host.fpdate is more than DAYS\n"
                      "days old or lies in the future");
  command.Option("--now", &options->now, "yyyymmdd-hhmmss", "take this UTC time as now (default: the clock)",
                 &options->hasNow);
  command.Flag("--json", &options->json, "print the result as one JSON object");
  command.Operand("REFERENCE", &options->files[0], "the fingerprint the machine was registered with");
  command.Operand("CANDIDATE", &options->files[1], "the fingerprint to judge");
  command.ExitCodes({kExitNo, kExitCodecError, kExitCrcError, kExitWrongMarkers, kExitUnreadable, kExitXmlError,
                     kExitNoSuchFile});
  command.ExitCode(kExitNo, "the machines do not match");
  command.Runs([options](CommandContext& context) { return Match(*options, context); });
}
