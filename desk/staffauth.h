// Who asks, at the staff's endpoints: a token in an Authorization header
// (the API) or a session in a cookie (the pages). Both headers come from
// outside: they are read strictly, in time linear in their length, and a
// form that is not exactly the canonical one reads as no token at all.
#ifndef TALLYVAR_DESK_STAFFAUTH_H_
#define TALLYVAR_DESK_STAFFAUTH_H_

#include <optional>
#include <string>
#include <string_view>

#include "desk/answers.h"
#include "register/staff.h"

// The cookie that holds a staff session's id.
constexpr char kStaffCookieName[] = "tallyvar_staff";

// The token of "Bearer TOKEN": exactly that scheme word, one space, and 1
// to 256 characters of the token alphabet (letters, digits, - . _ ~ + /,
// then any '='). None for anything else.
std::optional<std::string_view> ReadBearer(std::string_view header);

// The session id of a Cookie header ("a=b; c=d"): the staff cookie's value
// when it is there exactly once and is 43 base64url characters. None for a
// missing, repeated or malformed one.
std::optional<std::string> ReadStaffCookie(std::string_view header);

// The Set-Cookie value that starts (id) or ends ("") a session: HttpOnly,
// SameSite=Strict, Path=/desk, Secure when served over TLS.
std::string StaffCookie(const std::string& id, bool tls);

// The token a request's Authorization header holds, when it is a live
// token. Looked up in a reading transaction; a writing one follows only to
// record its use when StaffUseDue (register/staff.h). A header not of a
// token's form touches no register.
std::optional<StaffToken> BearerToken(const DeskSettings& settings, const DeskRequest& request);

// A signed-in session: its id (for the CSRF token) and its token.
struct StaffSession {
  std::string id;
  StaffToken token;
};
// The live session a request's cookie names, if any: read as BearerToken
// reads (a write only to end an idle session or record a due use).
std::optional<StaffSession> CookieSession(const DeskSettings& settings, const DeskRequest& request);

#endif  // TALLYVAR_DESK_STAFFAUTH_H_
