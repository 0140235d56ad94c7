#include "desk/staffapi.h"

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "desk/staffactions.h"
#include "desk/staffauth.h"
#include "licence/identity.h"
#include "licence/utcstamp.h"
#include "register/activationcode.h"

using namespace tallyvar::licence;
using Json = nlohmann::json;

namespace {

std::string Dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n"; }

Json Stamp(int64_t time) { return FormatUtcStamp(time); }
Json Stamp(const std::optional<int64_t>& time) { return time ? Stamp(*time) : Json(nullptr); }
template <typename T>
Json OrNull(const std::optional<T>& value) { return value ? Json(*value) : Json(nullptr); }

// A fact as shown: the product key only as "..." and its last characters.
Json Fact(size_t f, const std::optional<std::string>& value) {
  if (!value) return nullptr;
  return f == 1 ? "..." + *value : *value;
}

Json MachineJson(const MachineRecord& m) {
  Json facts = Json::object();
  for (size_t f = 0; f < kIdentityFactCount; ++f)
    facts[kIdentityFacts[f].name] = Fact(f, f == 1 ? m.identity.productKeyTail : m.identity.values[f]);
  return {{"id", m.id}, {"customer", m.customer}, {"first_seen", Stamp(m.firstSeen)},
          {"last_seen", Stamp(m.lastSeen)}, {"retired", Stamp(m.retired)}, {"facts", facts}};
}

Json LicenceJson(const LicenceRecord& l) {
  return {{"serial", l.serial}, {"customer", l.customer}, {"product", l.product}, {"machine", l.machine},
          {"issued", Stamp(l.issued)}, {"seat", l.seat}, {"revoked", Stamp(l.revoked)}};
}

Json AuditJson(const AuditEntry& e) {
  return {{"id", e.id}, {"time", Stamp(e.time)}, {"actor", e.actor}, {"action", e.action},
          {"machine", OrNull(e.machine)}, {"serial", OrNull(e.serial)}, {"entitlement", OrNull(e.entitlement)},
          {"detail", e.detail}};
}

Json StepJson(const HistoryStep& step) {
  Json out = {{"time", Stamp(step.time)}};
  if (step.request) {
    const RequestRecord& r = *step.request;
    out["request"] = {{"id", r.id}, {"outcome", r.outcome}, {"customer", r.customer}, {"product", r.product},
                      {"note", r.note}, {"fpguid", OrNull(r.fpguid)}, {"fpdate", OrNull(r.fpdate)}};
    Json changed = Json::array();
    if (step.hasPrevious)
      for (size_t f = 0; f < kIdentityFactCount; ++f)
        if (step.changes[f].state != FactState::kSame)
          changed.push_back({{"fact", kIdentityFacts[f].name}, {"state", FactStateWord(step.changes[f].state)},
                             {"before", Fact(f, step.changes[f].before)}, {"after", Fact(f, step.changes[f].after)}});
    out["changed"] = changed;
  }
  if (step.licence) out["licence"] = LicenceJson(*step.licence);
  return out;
}

Json EntitlementJson(const EntitlementRecord& e) {
  const EntitlementTerms& t = e.terms;
  return {{"id", e.id},
          {"customer", t.customer},
          {"product", t.product},
          {"machines", t.machines},
          {"seats_used", e.seatsUsed},
          {"days", OrNull(t.days)},
          {"expires", Stamp(t.expires)},
          {"features", t.features},
          {"tolerate", t.tolerate},
          {"max_transfers", OrNull(t.maxTransfers)},
          {"code_tail", e.codeTail},
          {"created", Stamp(e.created)},
          {"revoked", Stamp(e.revoked)}};
}

DeskAnswer Unauthorized() {
  DeskAnswer answer = JsonError("unauthorized", "give a live staff token as Authorization: Bearer TOKEN");
  answer.headers.emplace_back("WWW-Authenticate", "Bearer");
  return answer;
}

DeskAnswer Refused(const RegisterRefusal& refusal) {
  switch (refusal.What()) {
    case RegisterRefusal::kTransferLimit: return JsonError("transfer", refusal.what());
    case RegisterRefusal::kRevokedAlready: return JsonError("revoked", refusal.what());
    case RegisterRefusal::kNoSuchToken: return Unauthorized();
    case RegisterRefusal::kNoSuchMachine:
    case RegisterRefusal::kNoSuchLicence:
    case RegisterRefusal::kNoSuchEntitlement: return JsonError("no-record", refusal.what());
    default: return JsonError("request", refusal.what());
  }
}

// An entitlement's terms from the JSON body: one object of the known
// members, texts as texts, numbers as whole numbers, features as an array
// of texts.
std::string TermsFields(const std::string& body, std::map<std::string, std::string>* fields) {
  bool tooDeep = false;
  const Json json = Json::parse(
      body,
      [&tooDeep](int depth, Json::parse_event_t, Json&) {
        if (depth > 2) tooDeep = true;
        return depth <= 2;
      },
      false);
  if (json.is_discarded() || tooDeep || !json.is_object()) return "send one JSON object of the entitlement's terms";
  for (const auto& [name, value] : json.items()) {
    bool known = false;
    for (size_t i = 0; i < kEntitlementFieldCount; ++i) known = known || name == kEntitlementFields[i];
    if (!known) return "an entitlement takes customer, product, machines, days or expires, features, tolerate and "
                       "max_transfers";
    std::string& text = (*fields)[name];
    if (name == "features") {
      if (!value.is_array()) return "features is an array of names";
      for (const Json& item : value) {
        if (!item.is_string() || item.get_ref<const std::string&>().find(',') != std::string::npos)
          return "features is an array of names";
        text += (text.empty() ? "" : ",") + item.get<std::string>();
      }
      if (text.empty()) fields->erase(name);
    } else if (value.is_string()) {
      text = value.get<std::string>();
      if (name != "customer" && name != "product" && name != "expires") return name + " is a whole number";
    } else if (value.is_number_unsigned()) {
      text = std::to_string(value.get<uint64_t>());
      if (name == "customer" || name == "product" || name == "expires") return name + " is a text";
    } else {
      return name + " is " + (name == "customer" || name == "product" || name == "expires" ? "a text" : "a whole number");
    }
  }
  return std::string();
}

// The path below the prefix as its segments (no empty one).
std::vector<std::string_view> Segments(std::string_view path) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    out.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

enum class Endpoint { kNone, kMachines, kMachine, kRetire, kRevoke, kEntitlements, kAudit };

}  // namespace

std::optional<DeskAnswer> StaffApiAnswer(const DeskSettings& settings, const DeskRequest& request) {
  constexpr std::string_view kPrefix = "/api/v1/";
  const std::string& path = request.path;
  if (path.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
  const std::vector<std::string_view> parts = Segments(std::string_view(path).substr(kPrefix.size()));
  Endpoint endpoint = Endpoint::kNone;
  int64_t id = 0;
  std::string serial;
  const size_t n = parts.size();
  if (parts[0] == "machines") {
    if (n == 1) endpoint = Endpoint::kMachines;
    else if (n == 2 && ReadRecordId(parts[1], &id)) endpoint = Endpoint::kMachine;
    else if (n == 3 && parts[2] == "retire" && ReadRecordId(parts[1], &id)) endpoint = Endpoint::kRetire;
  } else if (parts[0] == "licences") {
    if (n == 3 && parts[2] == "revoke" && IsSerialText(parts[1])) {
      endpoint = Endpoint::kRevoke;
      serial = std::string(parts[1]);
    }
  } else if (parts[0] == "entitlements" && n == 1) {
    endpoint = Endpoint::kEntitlements;
  } else if (parts[0] == "audit" && n == 1) {
    endpoint = Endpoint::kAudit;
  }
  if (endpoint == Endpoint::kNone) {
    if (parts[0] == "machines" || parts[0] == "licences" || parts[0] == "entitlements" || parts[0] == "audit")
      return JsonError("not-found", "there is no such endpoint");
    return std::nullopt;
  }

  const std::string& method = request.method;
  const bool get = method == "GET" || method == "HEAD";
  const char* allow = endpoint == Endpoint::kEntitlements                          ? "GET, HEAD, POST, OPTIONS"
                      : endpoint == Endpoint::kRetire || endpoint == Endpoint::kRevoke ? "POST, OPTIONS"
                                                                                     : "GET, HEAD, OPTIONS";
  const bool change = method == "POST";
  if (method == "OPTIONS") {
    DeskAnswer answer;
    answer.status = 204;
    answer.headers.emplace_back("Allow", allow);
    return answer;
  }
  if (!(get && std::string_view(allow).find("GET") != std::string_view::npos) &&
      !(change && std::string_view(allow).find("POST") != std::string_view::npos))
    return MethodNotAllowed(path, allow);

  const std::optional<StaffToken> who = BearerToken(settings, request);
  if (!who) return Unauthorized();
  if (change && who->role != StaffRole::kStaff)
    return JsonError("forbidden", "a viewer's token may search and read, not change");
  const int64_t now = settings.now();

  try {
    Json out;
    switch (endpoint) {
      case Endpoint::kNone: break;
      case Endpoint::kMachines: {
        MachineQuery query;
        if (const std::string error = ReadMachineQuery(request.query, &query); !error.empty())
          return JsonError("request", error);
        std::vector<MachineSummary> found;
        settings.withRegister([&](Register& reg) { reg.Transaction(false, [&] { found = SearchMachines(reg, query); }); });
        Json next = nullptr;
        if (found.size() > kStaffPageSize) {
          found.resize(kStaffPageSize);
          next = found.back().machine.id;
        }
        Json machines = Json::array();
        for (const MachineSummary& s : found) {
          Json m = MachineJson(s.machine);
          m["licences"] = s.licences;
          m["live_licences"] = s.liveLicences;
          machines.push_back(m);
        }
        out = {{"machines", machines}, {"next", next}};
        break;
      }
      case Endpoint::kMachine: {
        bool found = false;
        settings.withRegister([&](Register& reg) {
          reg.Transaction(false, [&] {
            const std::optional<MachineRecord> machine = reg.Machine(id);
            found = machine.has_value();
            if (!found) return;
            out = {{"machine", MachineJson(*machine)}};
            Json history = Json::array(), licences = Json::array(), audit = Json::array();
            std::vector<HistoryStep> steps = reg.History(id);
            out["history_total"] = KeepNewest(&steps, kStaffListCap);
            for (const HistoryStep& step : steps) history.push_back(StepJson(step));
            for (const LicenceRecord& l : reg.LicencesOf(id)) licences.push_back(LicenceJson(l));
            AuditQuery query;
            query.machine = id;
            query.limit = kStaffPageSize + 1;
            std::vector<AuditEntry> entries = Audit(reg, query);
            Json next = nullptr;
            if (entries.size() > kStaffPageSize) {
              entries.resize(kStaffPageSize);
              next = entries.back().id;
            }
            for (const AuditEntry& e : entries) audit.push_back(AuditJson(e));
            out["history"] = history;
            out["licences"] = licences;
            out["audit"] = audit;
            out["audit_next"] = next;
          });
        });
        if (!found) return JsonError("no-record", "there is no machine " + std::to_string(id) + " in the register");
        break;
      }
      case Endpoint::kRetire: {
        RetireResult result;
        settings.withRegister([&](Register& reg) { result = RetireMachineAs(reg, *who, id, now); });
        out = {{"machine", MachineJson(result.machine)}, {"revoked", result.revoked}};
        break;
      }
      case Endpoint::kRevoke: {
        LicenceRecord revoked;
        settings.withRegister([&](Register& reg) { revoked = RevokeLicenceAs(reg, *who, serial, now); });
        out = LicenceJson(revoked);
        break;
      }
      case Endpoint::kEntitlements: {
        if (get) {
          std::string customer;
          for (const auto& [name, value] : request.query) {
            if (name != "customer" || value.size() > 256)
              return JsonError("request", "the entitlements take customer (at most 256 bytes)");
            customer = value;
          }
          std::vector<EntitlementRecord> all;
          settings.withRegister([&](Register& reg) { reg.Transaction(false, [&] { all = Entitlements(reg, customer); }); });
          const size_t total = KeepNewest(&all, kStaffListCap);
          Json list = Json::array();
          for (const EntitlementRecord& e : all) list.push_back(EntitlementJson(e));
          out = {{"entitlements", list}, {"total", total}};
          break;
        }
        if (!ContentTypeIs(request.contentType, "application/json"))
          return JsonError("content-type", "send the terms as application/json");
        std::map<std::string, std::string> fields;
        EntitlementTerms terms;
        std::string error = TermsFields(request.body, &fields);
        if (error.empty()) error = ReadEntitlementTerms(fields, now, &terms);
        if (!error.empty()) return JsonError("request", error);
        int64_t created = 0;
        std::string code;
        settings.withRegister([&](Register& reg) { code = CreateEntitlementAs(reg, *who, terms, now, &created); });
        // Recorded: the code is shown, this once.
        out = {{"entitlement", created}, {"code", GroupedActivationCode(code)}};
        break;
      }
      case Endpoint::kAudit: {
        AuditQuery query;
        if (const std::string error = ReadAuditQuery(request.query, &query); !error.empty())
          return JsonError("request", error);
        std::vector<AuditEntry> entries;
        settings.withRegister([&](Register& reg) { reg.Transaction(false, [&] { entries = Audit(reg, query); }); });
        Json next = nullptr;
        if (entries.size() > kStaffPageSize) {
          entries.resize(kStaffPageSize);
          next = entries.back().id;
        }
        Json list = Json::array();
        for (const AuditEntry& e : entries) list.push_back(AuditJson(e));
        out = {{"entries", list}, {"next", next}};
        break;
      }
    }
    return JsonAnswer(Dump(out));
  } catch (const RegisterRefusal& refusal) {
    return Refused(refusal);
  }
}
