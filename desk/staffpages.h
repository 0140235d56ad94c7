// The staff's pages at /desk, server-rendered HTML that works without
// script (the page has none):
//
//   GET  /desk                         the sign-in form, or the dashboard: the search box, the licences
//                                      issued per day over 90 days and the seats used per customer
//   POST /desk/sign-in                 token -> a new session (cookie); failures rate-limited per address
//   POST /desk/sign-out                ends the session
//   GET  /desk/machines?...            search results, 50 a page
//   GET  /desk/machines/ID             the machine: its timeline, licences, "move this seat"
//   GET  /desk/machines/ID/retire      the confirmation; POST moves the seat
//   GET  /desk/licences/SERIAL/revoke  the confirmation; POST revokes
//   GET  /desk/entitlements            the list and a form; POST creates one (its code shown once)
//   GET  /desk/revocations             the signed revocation list, as a download
//
// Every form that changes something carries the session's CSRF token; a
// post without it, or with another, is refused (403) and changes nothing,
// as is a viewer's change. Every value shown is escaped.
#ifndef TALLYVAR_DESK_STAFFPAGES_H_
#define TALLYVAR_DESK_STAFFPAGES_H_

#include <optional>

#include "desk/answers.h"

// The answer when the path is /desk or below it, else none.
std::optional<DeskAnswer> StaffPageAnswer(const DeskSettings& settings, const DeskRequest& request);

#endif  // TALLYVAR_DESK_STAFFPAGES_H_
