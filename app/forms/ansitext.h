// The one place where text crosses between the system's 8-bit ANSI side and
// the UTF-16 side of the window controls. Everything above the forms layer
// speaks ANSI (the active code page); controls are created and read with the
// wide API.
#ifndef TALLYVAR_APP_FORMS_ANSITEXT_H_
#define TALLYVAR_APP_FORMS_ANSITEXT_H_

#include <string>

// ANSI (CP_ACP) to UTF-16. A null text gives the empty text; characters the
// code page cannot map come out as the code page's default mapping, so the
// conversion never fails for a valid pointer.
std::wstring ToControlText(const char* ansi);

// UTF-16 to ANSI (CP_ACP); characters outside the code page become '?'.
std::string FromControlText(const std::wstring& wide);

#endif  // TALLYVAR_APP_FORMS_ANSITEXT_H_
