// The HTML of the staff's pages (desk/staffpages.h): pure functions from
// what the register holds to markup, every value escaped.
#ifndef TALLYVAR_DESK_STAFFVIEWS_H_
#define TALLYVAR_DESK_STAFFVIEWS_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "register/entitlements.h"
#include "register/staff.h"

// Who is signed in, for the page's header and its forms.
struct StaffViewer {
  std::string name;
  StaffRole role = StaffRole::kViewer;
  std::string csrf;
};

// A whole page: the header (with sign-out for a viewer given), the title
// as its heading, and the body.
std::string StaffPage(const std::string& title, const StaffViewer* viewer, const std::string& body);

// The hidden CSRF field of a form that changes something.
std::string CsrfField(const StaffViewer& viewer);
// A paragraph of one sentence, refused (alert) or told (status).
std::string Notice(const std::string& sentence, bool refused);

std::string SignInBody(const std::string& refusal);
std::string SearchForm(const MachineQuery& query);
// Results, and the link to the next page when next is given.
std::string ResultsBody(const MachineQuery& query, const std::vector<MachineSummary>& found,
                        std::optional<int64_t> next);
std::string MachineBody(const MachineRecord& machine,
                        const std::vector<HistoryStep>& history, const std::vector<LicenceRecord>& licences,
                        const std::vector<AuditEntry>& audit);
// A confirmation: the question, and a form posting to action (with the
// CSRF token) or a way back to back.
std::string ConfirmBody(const StaffViewer& viewer, const std::string& question, const std::string& action,
                        const std::string& button, const std::string& back);
// The list, a form to create one (filled with fields after a refusal),
// and the code of the one just created, shown this once.
std::string EntitlementsBody(const StaffViewer& viewer, const std::vector<EntitlementRecord>& all,
                             const std::map<std::string, std::string>& fields, const std::string& refusal,
                             const std::string& code);
std::string DashboardBody(const std::string& perDaySvg, const std::string& seatsSvg,
                          const std::vector<AuditEntry>& recent);

#endif  // TALLYVAR_DESK_STAFFVIEWS_H_
