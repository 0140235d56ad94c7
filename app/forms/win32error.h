// The exception that the forms layer throws when the platform refuses to
// build a window, worded with the shared error text.
#ifndef TALLYVAR_APP_FORMS_WIN32ERROR_H_
#define TALLYVAR_APP_FORMS_WIN32ERROR_H_

#include <stdexcept>
#include <string>

#include "win32/errortext.h"

// "<operation> failed: <message> (<code>)".
class EWin32Error : public std::runtime_error {
 public:
  EWin32Error(const char* operation, unsigned long code);
  unsigned long Code() const { return code_; }

 private:
  unsigned long code_;
};

// Throws EWin32Error for GetLastError() after a failed `operation`.
[[noreturn]] void ThrowLastError(const char* operation);

#endif  // TALLYVAR_APP_FORMS_WIN32ERROR_H_
