#include "desk/staffviews.h"

#include <algorithm>
#include <optional>

#include "desk/page.h"
#include "licence/identity.h"
#include "licence/utcstamp.h"

using namespace tallyvar::licence;

namespace {

// "YYYY-MM-DD hh:mm" (UTC) of a time.
std::string ShownTime(int64_t time) {
  const std::string s = FormatUtcStamp(time);
  if (s.size() != 15) return s;
  return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2) + " " + s.substr(9, 2) + ":" + s.substr(11, 2);
}

std::string Time(int64_t time) { return "<time>" + ShownTime(time) + "</time>"; }

std::string E(const std::string& text) { return HtmlEscape(text); }

// Percent-encoding of a query value or a path segment (a serial as the
// register holds it, which a crafted register may fill with anything): only
// unreserved characters stay.
std::string UrlEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string Fact(size_t f, const std::optional<std::string>& value) {
  if (!value) return "<span class=\"none\">(none)</span>";
  return "<code>" + E(f == 1 ? "..." + *value : *value) + "</code>";
}

const std::optional<std::string>& MachineFact(const MachineRecord& m, size_t f) {
  return f == 1 ? m.identity.productKeyTail : m.identity.values[f];
}

std::string Field(const char* id, const char* label, const std::string& value, const char* type = "text",
                  const char* hint = nullptr) {
  return std::string("<label for=\"") + id + "\">" + label + "</label>\n<input type=\"" + type + "\" id=\"" + id +
         "\" name=\"" + id + "\" value=\"" + E(value) + "\" autocomplete=\"off\" spellcheck=\"false\"" +
         (hint ? std::string(" placeholder=\"") + hint + "\"" : std::string()) + ">\n";
}

std::string LicenceRow(const LicenceRecord& l, bool actions) {
  std::string row = "<tr><td><code>" + E(l.serial) + "</code></td><td>" + E(l.product) + "</td><td>" + Time(l.issued) +
                    "</td><td>" + E(l.seat) + "</td><td>" +
                    (l.revoked ? "revoked " + Time(*l.revoked) : std::string("live")) + "</td>";
  if (actions) {
    row += "<td>";
    if (!l.revoked)
      row += "<form method=\"get\" action=\"/desk/licences/" + E(UrlEncode(l.serial)) +
             "/revoke\" class=\"inline\"><button type=\"submit\" class=\"danger\">Revoke&hellip;</button></form>";
    row += "</td>";
  }
  return row + "</tr>\n";
}

std::string AuditItem(const AuditEntry& e) {
  return Time(e.time) + " <strong>" + E(e.actor) + "</strong>: " + E(e.detail);
}

}  // namespace

std::string StaffPage(const std::string& title, const StaffViewer* viewer, const std::string& body) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
      E(title) +
      " - staff desk</title>\n<link rel=\"stylesheet\" href=\"/assets/desk.css\">\n"
      "<link rel=\"stylesheet\" href=\"/assets/staff.css\">\n</head>\n<body class=\"staff\">\n";
  if (viewer) {
    page += "<header>\n<nav aria-label=\"Staff desk\">\n<a href=\"/desk\">Dashboard</a>\n"
            "<a href=\"/desk/machines\">Machines</a>\n<a href=\"/desk/entitlements\">Entitlements</a>\n"
            "<a href=\"/desk/revocations\">Revocation list</a>\n</nav>\n"
            "<form method=\"post\" action=\"/desk/sign-out\" class=\"sign-out\">\n<span class=\"who\">" +
            E(viewer->name) + " (" + StaffRoleName(viewer->role) + ")</span>\n" + CsrfField(*viewer) +
            "<button type=\"submit\">Sign out</button>\n</form>\n</header>\n";
  }
  return page + "<main>\n<h1>" + E(title) + "</h1>\n" + body + "</main>\n</body>\n</html>\n";
}

std::string CsrfField(const StaffViewer& viewer) {
  return "<input type=\"hidden\" name=\"csrf\" value=\"" + E(viewer.csrf) + "\">\n";
}

std::string Notice(const std::string& sentence, bool refused) {
  return std::string("<p class=\"notice") + (refused ? " refused\" role=\"alert\">" : "\" role=\"status\">") +
         E(sentence) + "</p>\n";
}

std::string SignInBody(const std::string& refusal) {
  return (refusal.empty() ? std::string() : Notice(refusal, true)) +
         "<form method=\"post\" action=\"/desk/sign-in\" class=\"card\">\n"
         "<p>Sign in with your staff token (<code>tallyvar register token add</code>).</p>\n"
         "<label for=\"token\">Staff token</label>\n"
         "<input type=\"password\" id=\"token\" name=\"token\" autocomplete=\"off\" required>\n"
         "<button type=\"submit\">Sign in</button>\n</form>\n";
}

std::string SearchForm(const MachineQuery& q) {
  return "<form method=\"get\" action=\"/desk/machines\" class=\"card search\" role=\"search\">\n" +
         Field("customer", "Customer", q.customer) + Field("host", "Host name", q.host) +
         Field("mac", "MAC address", q.mac, "text", "00-11-22-33-44-55") +
         Field("key", "Product key (last characters)", q.keyTail) + Field("serial", "Licence serial", q.serial) +
         "<button type=\"submit\">Search</button>\n</form>\n";
}

std::string ResultsBody(const MachineQuery& q, const std::vector<MachineSummary>& found, std::optional<int64_t> next) {
  std::string out = SearchForm(q);
  if (found.empty()) return out + Notice("No machine fits.", false);
  out += "<table class=\"results\">\n<thead><tr><th>Machine</th><th>Customer</th><th>Host name</th><th>MAC</th>"
         "<th>Key</th><th>Licences</th><th>Last seen</th></tr></thead>\n<tbody>\n";
  for (const MachineSummary& s : found) {
    const MachineRecord& m = s.machine;
    out += "<tr><td><a href=\"/desk/machines/" + std::to_string(m.id) + "\">" + std::to_string(m.id) + "</a>" +
           (m.retired ? " <span class=\"retired\">retired</span>" : "") + "</td><td>" + E(m.customer) + "</td>";
    for (size_t f = 0; f < kIdentityFactCount; ++f) out += "<td>" + Fact(f, MachineFact(m, f)) + "</td>";
    out += "<td>" + std::to_string(s.liveLicences) + " live of " + std::to_string(s.licences) + "</td><td>" +
           Time(m.lastSeen) + "</td></tr>\n";
  }
  out += "</tbody>\n</table>\n";
  if (next) {
    std::string link = "/desk/machines?";
    const std::pair<const char*, const std::string*> given[] = {
        {"customer", &q.customer}, {"host", &q.host}, {"mac", &q.mac}, {"key", &q.keyTail}, {"serial", &q.serial}};
    for (const auto& [name, value] : given)
      if (!value->empty()) link += std::string(name) + "=" + UrlEncode(*value) + "&amp;";
    out += "<p><a rel=\"next\" id=\"next-page\" href=\"" + link + "after=" + std::to_string(*next) +
           "\">Next page</a></p>\n";
  }
  return out;
}

std::string MachineBody(const MachineRecord& m, const std::vector<HistoryStep>& history,
                        const std::vector<LicenceRecord>& licences, const std::vector<AuditEntry>& audit) {
  std::string out = "<dl class=\"card facts\">\n<dt>Customer</dt><dd>" + E(m.customer) + "</dd>\n";
  for (size_t f = 0; f < kIdentityFactCount; ++f)
    out += std::string("<dt>") + kIdentityFacts[f].name + "</dt><dd>" + Fact(f, MachineFact(m, f)) + "</dd>\n";
  out += "<dt>First seen</dt><dd>" + Time(m.firstSeen) + "</dd>\n<dt>Last seen</dt><dd>" + Time(m.lastSeen) +
         "</dd>\n";
  if (m.retired) out += "<dt>Retired</dt><dd>" + Time(*m.retired) + "</dd>\n";
  out += "</dl>\n<h2>Licences</h2>\n";
  if (licences.empty()) {
    out += Notice("No licence was issued to this machine.", false);
  } else {
    out += "<table class=\"licences\">\n<thead><tr><th>Serial</th><th>Product</th><th>Issued</th><th>Seat</th>"
           "<th>State</th><th></th></tr></thead>\n<tbody>\n";
    for (const LicenceRecord& l : licences) out += LicenceRow(l, true);
    out += "</tbody>\n</table>\n";
  }
  if (!m.retired)
    out += "<form method=\"get\" action=\"/desk/machines/" + std::to_string(m.id) +
           "/retire\" class=\"move\"><button type=\"submit\" class=\"danger\" id=\"move-seat\">Move this "
           "seat&hellip;</button></form>\n";

  // The timeline: requests (with what changed), licences and staff actions, oldest first.
  struct Event {
    int64_t time;
    std::string html;
  };
  std::vector<Event> events;
  for (const HistoryStep& step : history) {
    std::string html;
    if (step.request) {
      const RequestRecord& r = *step.request;
      html = Time(step.time) + " Request " + std::to_string(r.id) + ": " + E(r.outcome);
      if (!r.product.empty()) html += " for " + E(r.product);
      if (step.hasPrevious) {
        std::string changes;
        for (size_t f = 0; f < kIdentityFactCount; ++f) {
          const FactComparison& c = step.changes[f];
          if (c.state == FactState::kSame) continue;
          changes += std::string("<li><code>") + kIdentityFacts[f].name + "</code> " + FactStateWord(c.state) + ": " +
                     Fact(f, c.before) + " &rarr; " + Fact(f, c.after) + "</li>\n";
        }
        html += changes.empty() ? " (nothing changed)" : "\n<ul class=\"changed\">\n" + changes + "</ul>";
      }
    } else if (step.licence) {
      const LicenceRecord& l = *step.licence;
      html = Time(step.time) + " Licence <code>" + E(l.serial) + "</code> issued for " + E(l.product) + " (seat " +
             E(l.seat) + ")";
    }
    events.push_back({step.time, "<li class=\"step\">" + html + "</li>\n"});
  }
  for (const AuditEntry& e : audit) events.push_back({e.time, "<li class=\"staff\">" + AuditItem(e) + "</li>\n"});
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.time < b.time; });
  out += "<h2>History</h2>\n<ol class=\"timeline\">\n";
  for (const Event& e : events) out += e.html;
  return out + "</ol>\n";
}

std::string ConfirmBody(const StaffViewer& viewer, const std::string& question, const std::string& action,
                        const std::string& button, const std::string& back) {
  return "<form method=\"post\" action=\"" + E(action) + "\" class=\"card confirm\">\n<p>" + E(question) + "</p>\n" +
         CsrfField(viewer) + "<button type=\"submit\" class=\"danger\" id=\"confirm\">" + E(button) +
         "</button>\n<a href=\"" + E(back) + "\">Cancel</a>\n</form>\n";
}

std::string EntitlementsBody(const StaffViewer& viewer, const std::vector<EntitlementRecord>& all,
                             const std::map<std::string, std::string>& fields, const std::string& refusal,
                             const std::string& code) {
  const auto field = [&fields](const char* name) {
    const auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
  };
  std::string out;
  if (!code.empty())
    out += "<section class=\"card created\" role=\"status\">\n<h2>Entitlement created</h2>\n"
           "<p>Its activation code, shown only this once: give it to the customer.</p>\n"
           "<p class=\"code\" id=\"code\">" + E(code) + "</p>\n</section>\n";
  if (!all.empty()) {
    out += "<table class=\"entitlements\">\n<thead><tr><th>Id</th><th>Customer</th><th>Product</th><th>Seats</th>"
           "<th>Licences last</th><th>Code ends</th><th>Created</th><th>State</th></tr></thead>\n<tbody>\n";
    for (const EntitlementRecord& e : all) {
      const EntitlementTerms& t = e.terms;
      out += "<tr><td>" + std::to_string(e.id) + "</td><td>" + E(t.customer) + "</td><td>" + E(t.product) +
             "</td><td>" + std::to_string(e.seatsUsed) + " of " + std::to_string(t.machines) + "</td><td>" +
             (t.days ? std::to_string(*t.days) + " days" : "until " + Time(*t.expires)) + "</td><td><code>" +
             E(e.codeTail) + "</code></td><td>" + Time(e.created) + "</td><td>" +
             (e.revoked ? "ended " + Time(*e.revoked) : std::string("open")) + "</td></tr>\n";
    }
    out += "</tbody>\n</table>\n";
  }
  out += "<h2>New entitlement</h2>\n" + (refusal.empty() ? std::string() : Notice(refusal, true)) +
         "<form method=\"post\" action=\"/desk/entitlements\" class=\"card create\">\n" + CsrfField(viewer) +
         Field("customer", "Customer", field("customer")) + Field("product", "Product", field("product")) +
         Field("machines", "Machines", field("machines"), "number") +
         Field("days", "Each licence lasts (days)", field("days"), "number") +
         Field("expires", "or every licence ends on", field("expires"), "date") +
         Field("features", "Features (comma-separated)", field("features")) +
         Field("max_transfers", "Seat moves allowed", field("max_transfers"), "number") +
         "<button type=\"submit\" id=\"create\">Create</button>\n</form>\n";
  return out;
}

std::string DashboardBody(const std::string& perDaySvg, const std::string& seatsSvg,
                          const std::vector<AuditEntry>& recent) {
  std::string out = "<section class=\"card\">\n<h2>Licences issued per day</h2>\n" + perDaySvg +
                    "</section>\n<section class=\"card\">\n<h2>Seats used per customer</h2>\n" + seatsSvg +
                    "</section>\n<h2>Find a machine</h2>\n" + SearchForm(MachineQuery());
  if (!recent.empty()) {
    out += "<h2>Recent staff actions</h2>\n<ul class=\"audit\">\n";
    for (const AuditEntry& e : recent) out += "<li>" + AuditItem(e) + "</li>\n";
    out += "</ul>\n";
  }
  return out;
}
