// The staff's JSON API, under /api/v1/, for a token in
// "Authorization: Bearer TOKEN" (register token add):
//
//   GET  /api/v1/machines?customer=&host=&mac=&key=&serial=&after=
//                                         a page of 50 machines, newest first, and the next page's cursor
//   GET  /api/v1/machines/ID              the machine, its history, licences and audit entries
//   POST /api/v1/machines/ID/retire       moves its seat: retires it, revokes its licences
//   POST /api/v1/licences/SERIAL/revoke   revokes one licence
//   GET  /api/v1/entitlements[?customer=] every entitlement with its seats used
//   POST /api/v1/entitlements             a new one (JSON terms); its code is in this answer only
//   GET  /api/v1/audit?since=&before=     the audit trail, newest first, 50 a page
//
// No token, or one not live: 401 with WWW-Authenticate; a viewer's token
// asking a change: 403. Every change is one transaction with its audit
// entry. Ids and serials in paths are read strictly: anything else is no
// such path.
#ifndef TALLYVAR_DESK_STAFFAPI_H_
#define TALLYVAR_DESK_STAFFAPI_H_

#include <optional>

#include "desk/answers.h"

// The answer when the request's path is one of the staff's endpoints (any
// method), else none.
std::optional<DeskAnswer> StaffApiAnswer(const DeskSettings& settings, const DeskRequest& request);

// The machines and audit entries on one page of the API and the pages.
constexpr size_t kStaffPageSize = 50;
// The most that one answer lists of a machine's history steps, of its staff
// actions, and of the entitlements: the newest are kept, and the answer
// says how many there were (the machine's actions page on through the
// audit's cursor).
constexpr size_t kStaffListCap = 500;

#endif  // TALLYVAR_DESK_STAFFAPI_H_
