// Win32 error codes and COM results turned into text, in one place.
#ifndef TALLYVAR_WIN32_ERRORTEXT_H_
#define TALLYVAR_WIN32_ERRORTEXT_H_

#include <string>

// The system's message for `code` without the trailing line break and full
// stop, or "error N" when the system has no message for it.
std::string Win32ErrorText(unsigned long code);

// The same for an HRESULT: the system's message for it, else the message of
// the Win32 code it wraps (FACILITY_WIN32), else "HRESULT 0xXXXXXXXX".
std::string ComErrorText(long result);

#endif  // TALLYVAR_WIN32_ERRORTEXT_H_
