#include "desk/staffpages.h"

#include <string>
#include <string_view>
#include <vector>

#include "desk/chart.h"
#include "desk/page.h"
#include "desk/staffactions.h"
#include "desk/staffapi.h"
#include "desk/staffauth.h"
#include "desk/staffviews.h"
#include "licence/utcstamp.h"
#include "register/activationcode.h"
#include "register/staffsecrets.h"

using namespace tallyvar::licence;

namespace {

const int kChartDays = 90;
const size_t kChartCustomers = 15;

DeskAnswer Page(int status, const std::string& title, const StaffViewer* viewer, const std::string& body) {
  return HtmlAnswer(status, StaffPage(title, viewer, body));
}

DeskAnswer SeeOther(const std::string& location) {
  DeskAnswer answer = HtmlAnswer(303, StaffPage("Moved on", nullptr, "<p><a href=\"" + HtmlEscape(location) +
                                                                      "\">Continue</a></p>\n"));
  answer.headers.emplace_back("Location", location);
  return answer;
}

DeskAnswer SignIn(int status, const std::string& refusal) {
  return Page(status, "Sign in to the staff desk", nullptr, SignInBody(refusal));
}

std::string FormField(const DeskRequest& request, const char* name) {
  const auto it = request.form.find(name);
  return it == request.form.end() ? std::string() : it->second;
}

// The handlers below run for a signed-in session.
struct Context {
  const DeskSettings& settings;
  const DeskRequest& request;
  const StaffSession& session;
  StaffViewer viewer;
  int64_t now;

  void With(const std::function<void(Register&)>& body) const { settings.withRegister(body); }
  void Read(const std::function<void(Register&)>& body) const {
    settings.withRegister([&](Register& reg) { reg.Transaction(false, [&] { body(reg); }); });
  }
};

DeskAnswer Refusal(const Context& c, int status, const std::string& sentence) {
  return Page(status, "Not done", &c.viewer, Notice(sentence, true));
}

DeskAnswer Dashboard(const Context& c) {
  const int64_t to = (c.now / kSecondsPerDay + 1) * kSecondsPerDay;
  const int64_t from = to - kChartDays * kSecondsPerDay;
  std::vector<DayCount> days;
  std::vector<CustomerSeats> seats;
  std::vector<AuditEntry> recent;
  c.Read([&](Register& reg) {
    days = LicencesPerDay(reg, from, to);
    seats = SeatsPerCustomer(reg);
    AuditQuery query;
    query.limit = 10;
    recent = Audit(reg, query);
  });
  return Page(200, "Dashboard", &c.viewer,
              DashboardBody(LicencesPerDaySvg(days, from, kChartDays), SeatsPerCustomerSvg(seats, kChartCustomers),
                            recent));
}

DeskAnswer Search(const Context& c) {
  MachineQuery query;
  if (const std::string error = ReadMachineQuery(c.request.query, &query); !error.empty())
    return Page(400, "Machines", &c.viewer, Notice(error, true) + SearchForm(MachineQuery()));
  std::vector<MachineSummary> found;
  c.Read([&](Register& reg) { found = SearchMachines(reg, query); });
  std::optional<int64_t> next;
  if (found.size() > kStaffPageSize) {
    found.resize(kStaffPageSize);
    next = found.back().machine.id;
  }
  return Page(200, "Machines", &c.viewer, ResultsBody(query, found, next));
}

DeskAnswer MachinePage(const Context& c, int64_t id) {
  std::optional<MachineRecord> machine;
  std::vector<HistoryStep> history;
  std::vector<LicenceRecord> licences;
  std::vector<AuditEntry> audit;
  size_t historyTotal = 0;
  c.Read([&](Register& reg) {
    machine = reg.Machine(id);
    if (!machine) return;
    history = reg.History(id);
    historyTotal = KeepNewest(&history, kStaffListCap);
    licences = reg.LicencesOf(id);
    AuditQuery query;
    query.machine = id;
    query.limit = kStaffListCap + 1;
    audit = Audit(reg, query);
  });
  if (!machine) return Refusal(c, 404, "There is no such machine in the register.");
  std::string notes;
  if (historyTotal > history.size())
    notes += Notice("Showing the newest " + std::to_string(history.size()) + " of " + std::to_string(historyTotal) +
                        " steps of this machine's history.",
                    false);
  if (audit.size() > kStaffListCap) {
    audit.resize(kStaffListCap);
    notes += Notice("Showing the newest " + std::to_string(kStaffListCap) +
                        " staff actions on this machine; the API's audit (machine=" + std::to_string(id) +
                        ") pages through them all.",
                    false);
  }
  return Page(200, "Machine " + std::to_string(id), &c.viewer,
              notes + MachineBody(*machine, history, licences, audit));
}

// A change's post: a form, the session's CSRF token, a staff token. Null
// when it may go ahead, else the refusal.
std::optional<DeskAnswer> ChangeRefused(const Context& c) {
  if (!IsFormPost(c.request)) return Refusal(c, 415, "A change comes as the page's form post.");
  if (!StaffCsrfMatches(c.session.id, FormField(c.request, "csrf")))
    return Refusal(c, 403, "This form is not one this session showed: nothing was changed. Open the page again "
                           "and retry.");
  if (c.session.token.role != StaffRole::kStaff)
    return Refusal(c, 403, "A viewer's token may search and read, not change: nothing was changed.");
  return std::nullopt;
}

DeskAnswer RefusedChange(const Context& c, const RegisterRefusal& refusal) {
  switch (refusal.What()) {
    case RegisterRefusal::kNoSuchToken: return SignIn(401, refusal.what());
    case RegisterRefusal::kTransferLimit:
    case RegisterRefusal::kRevokedAlready: return Refusal(c, 409, refusal.what());
    default: return Refusal(c, 404, refusal.what());
  }
}

DeskAnswer Revoke(const Context& c, const std::string& serial) {
  if (c.request.method != "POST") {
    MachineQuery query;
    query.serial = serial;
    std::vector<MachineSummary> found;
    c.Read([&](Register& reg) { found = SearchMachines(reg, query); });
    if (found.empty()) return Refusal(c, 404, "There is no such licence in the register.");
    const std::string back = "/desk/machines/" + std::to_string(found[0].machine.id);
    return Page(200, "Revoke a licence", &c.viewer,
                ConfirmBody(c.viewer, "Revoke licence " + serial + " of machine " +
                                          std::to_string(found[0].machine.id) +
                                          "? Its program stops at the next revocation list it takes.",
                            "/desk/licences/" + serial + "/revoke", "Revoke the licence", back));
  }
  if (std::optional<DeskAnswer> refused = ChangeRefused(c)) return *refused;
  try {
    LicenceRecord revoked;
    c.With([&](Register& reg) { revoked = RevokeLicenceAs(reg, c.session.token, serial, c.now); });
    return SeeOther("/desk/machines/" + std::to_string(revoked.machine));
  } catch (const RegisterRefusal& refusal) {
    return RefusedChange(c, refusal);
  }
}

DeskAnswer Retire(const Context& c, int64_t id) {
  const std::string back = "/desk/machines/" + std::to_string(id);
  if (c.request.method != "POST")
    return Page(200, "Move a seat", &c.viewer,
                ConfirmBody(c.viewer, "Retire machine " + std::to_string(id) +
                                          " and revoke its licences? Its seat is then free for the customer's new "
                                          "machine, and one transfer is counted.",
                            back + "/retire", "Move this seat", back));
  if (std::optional<DeskAnswer> refused = ChangeRefused(c)) return *refused;
  try {
    c.With([&](Register& reg) { RetireMachineAs(reg, c.session.token, id, c.now); });
    return SeeOther(back);
  } catch (const RegisterRefusal& refusal) {
    return RefusedChange(c, refusal);
  }
}

DeskAnswer EntitlementsPage(const Context& c) {
  std::map<std::string, std::string> fields;
  std::string refusal, code;
  int status = 200;
  if (c.request.method == "POST") {
    if (std::optional<DeskAnswer> refused = ChangeRefused(c)) return *refused;
    bool tooLong = false;
    for (size_t i = 0; i < kEntitlementFieldCount; ++i)
      if (std::string value = FormField(c.request, kEntitlementFields[i]); !value.empty()) {
        tooLong = tooLong || value.size() > 256;
        fields[kEntitlementFields[i]] = value.substr(0, 256);  // shown again: at most this much
      }
    EntitlementTerms terms;
    refusal = tooLong ? "Each field holds at most 256 characters." : ReadEntitlementTerms(fields, c.now, &terms);
    if (refusal.empty()) {
      int64_t id = 0;
      try {
        c.With([&](Register& reg) {
          code = GroupedActivationCode(CreateEntitlementAs(reg, c.session.token, terms, c.now, &id));
        });
      } catch (const RegisterRefusal& refused) {
        return RefusedChange(c, refused);
      }
      fields.clear();
    } else {
      status = 422;
    }
  }
  std::vector<EntitlementRecord> all;
  c.Read([&](Register& reg) { all = Entitlements(reg, ""); });
  const size_t total = KeepNewest(&all, kStaffListCap);
  const std::string note = total > all.size() ? Notice("Showing the newest " + std::to_string(all.size()) + " of " +
                                                           std::to_string(total) + " entitlements.",
                                                       false)
                                              : std::string();
  return Page(status, "Entitlements", &c.viewer, note + EntitlementsBody(c.viewer, all, fields, refusal, code));
}

DeskAnswer Revocations(const Context& c) {
  DeskAnswer answer = RevocationListAnswer(c.settings);
  if (answer.status == 200)
    answer.headers.emplace_back("Content-Disposition", "attachment; filename=\"revoked.txt\"");
  return answer;
}

DeskAnswer StartSession(const DeskSettings& settings, const DeskRequest& request) {
  if (!IsFormPost(request)) return SignIn(415, "Sign in with the form.");
  const int64_t now = settings.now();
  const std::string text = FormField(request, "token");
  std::string id;
  // Text not of a token's form touches no register, and a token is looked
  // up before the write lock is taken.
  if (IsStaffTokenText(text)) settings.withRegister([&](Register& reg) {
    std::optional<StaffToken> found;
    reg.Transaction(false, [&] { found = FindStaffToken(reg, text); });
    if (!found) return;
    reg.Transaction(true, [&] {
      id.clear();
      const std::optional<StaffToken> token = StaffTokenOf(reg, text, now);
      if (!token) return;
      // The session this browser had (if any) ends: a sign-in always starts anew.
      if (const std::optional<std::string> old = ReadStaffCookie(request.cookie)) EndStaffSession(reg, *old);
      id = StartStaffSession(reg, *token, now);
      AuditEntry entry;
      entry.time = now;
      entry.actor = token->name;
      entry.action = "sign in";
      entry.detail = "signed in at the staff pages";
      RecordAudit(reg, entry);
    });
  });
  // Only failures are counted and limited, after the token was tried: the
  // right token always signs in (guessing 256 bits is hopeless anyway), so
  // a guesser behind the same proxy as the staff locks no one out.
  if (id.empty()) {
    RateLimiter* limiter = settings.failedSignIns;
    if (const int64_t wait = limiter ? limiter->FailedWithin(request.client, now) : 0) {
      DeskAnswer answer = SignIn(429, "Too many sign-ins failed from your address. Wait " + std::to_string(wait) +
                                          " seconds and try again.");
      answer.headers.emplace_back("Retry-After", std::to_string(wait));
      return answer;
    }
    return SignIn(401, "That is not a live staff token.");
  }
  DeskAnswer answer = SeeOther("/desk");
  answer.headers.emplace_back("Set-Cookie", StaffCookie(id, settings.tls));
  return answer;
}

DeskAnswer EndSession(const Context& c) {
  if (!IsFormPost(c.request) || !StaffCsrfMatches(c.session.id, FormField(c.request, "csrf")))
    return Refusal(c, 403, "This form is not one this session showed: you are still signed in.");
  c.With([&](Register& reg) {
    reg.Transaction(true, [&] {
      EndStaffSession(reg, c.session.id);
      AuditEntry entry;
      entry.time = c.now;
      entry.actor = c.session.token.name;
      entry.action = "sign out";
      entry.detail = "signed out of the staff pages";
      RecordAudit(reg, entry);
    });
  });
  DeskAnswer answer = SeeOther("/desk");
  answer.headers.emplace_back("Set-Cookie", StaffCookie("", c.settings.tls));
  return answer;
}

// Whether a browser says the post comes from another site's page: an
// Origin other than this desk's own (its scheme, then the Host the request
// names), or a Sec-Fetch-Site other than same-origin or none (typed or
// bookmarked). Either header missing says nothing (older browsers, scripts
// and curl send neither); the session cookie's SameSite=Strict and the CSRF
// token guard those. This is what stops a sign-in forged by another site
// (the sign-in form has no session yet, so no CSRF token). Our own pages
// say Referrer-Policy: no-referrer, under which a browser sends their posts
// with the Origin "null": that counts as ours only beside Sec-Fetch-Site
// same-origin.
bool FromElsewhere(const DeskSettings& settings, const DeskRequest& request) {
  const bool sameOrigin = request.fetchSite == "same-origin";
  if (!request.fetchSite.empty() && !sameOrigin && request.fetchSite != "none") return true;
  if (request.origin.empty() || (request.origin == "null" && sameOrigin)) return false;
  return request.origin != (settings.tls ? "https://" : "http://") + request.host;
}

std::vector<std::string_view> Segments(std::string_view path) {
  std::vector<std::string_view> out;
  for (size_t start = 0; start <= path.size();) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    out.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

}  // namespace

std::optional<DeskAnswer> StaffPageAnswer(const DeskSettings& settings, const DeskRequest& request) {
  const std::string& path = request.path;
  if (path != "/desk" && path.compare(0, 6, "/desk/") != 0) return std::nullopt;
  const std::vector<std::string_view> parts = Segments(std::string_view(path).substr(1));  // "desk", ...
  const size_t n = parts.size();
  enum { kNone, kHome, kSignIn, kSignOut, kSearch, kMachine, kRetire, kRevoke, kEntitlements, kRevocations } page = kNone;
  int64_t id = 0;
  std::string serial;
  if (n == 1) page = kHome;
  else if (n == 2 && parts[1] == "sign-in") page = kSignIn;
  else if (n == 2 && parts[1] == "sign-out") page = kSignOut;
  else if (n == 2 && parts[1] == "machines") page = kSearch;
  else if (n == 3 && parts[1] == "machines" && ReadRecordId(parts[2], &id)) page = kMachine;
  else if (n == 4 && parts[1] == "machines" && parts[3] == "retire" && ReadRecordId(parts[2], &id)) page = kRetire;
  else if (n == 4 && parts[1] == "licences" && parts[3] == "revoke" && IsSerialText(parts[2])) {
    page = kRevoke;
    serial = std::string(parts[2]);
  } else if (n == 2 && parts[1] == "entitlements") page = kEntitlements;
  else if (n == 2 && parts[1] == "revocations") page = kRevocations;
  if (page == kNone) return Page(404, "No such page", nullptr, Notice("There is no such page here.", true));

  const char* allow = page == kSignIn || page == kSignOut                           ? "POST, OPTIONS"
                      : page == kRetire || page == kRevoke || page == kEntitlements ? "GET, HEAD, POST, OPTIONS"
                                                                                    : "GET, HEAD, OPTIONS";
  const std::string& method = request.method;
  if (method == "OPTIONS") {
    DeskAnswer answer;
    answer.status = 204;
    answer.headers.emplace_back("Allow", allow);
    return answer;
  }
  const bool get = method == "GET" || method == "HEAD";
  if (!(get && std::string_view(allow).find("GET") != std::string_view::npos) &&
      !(method == "POST" && std::string_view(allow).find("POST") != std::string_view::npos))
    return MethodNotAllowed(path, allow);

  if (method == "POST") {
    if (request.queryGiven)
      return Page(400, "Not done", nullptr,
                  Notice("A form posts its fields in its body, never in the address: nothing was changed.", true));
    if (FromElsewhere(settings, request))
      return Page(403, "Not done", nullptr,
                  Notice("This form was not sent from this desk's own pages: nothing was changed.", true));
  }
  if (page == kSignIn) return StartSession(settings, request);
  const std::optional<StaffSession> session = CookieSession(settings, request);
  if (!session) return SignIn(page == kHome ? 200 : 401, page == kHome ? "" : "Sign in to see this page.");
  Context c{settings, request, *session, StaffViewer{session->token.name, session->token.role,
                                                     StaffCsrfToken(session->id)},
            settings.now()};
  switch (page) {
    case kHome: return Dashboard(c);
    case kSignOut: return EndSession(c);
    case kSearch: return Search(c);
    case kMachine: return MachinePage(c, id);
    case kRetire: return Retire(c, id);
    case kRevoke: return Revoke(c, serial);
    case kEntitlements: return EntitlementsPage(c);
    case kRevocations: return Revocations(c);
    default: break;
  }
  return std::nullopt;
}
