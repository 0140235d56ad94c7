#include "app/forms/win32error.h"

#include <windows.h>

EWin32Error::EWin32Error(const char* operation, unsigned long code)
    : std::runtime_error(std::string(operation) + " failed: " + Win32ErrorText(code) + " (" +
                         std::to_string(code) + ")"),
      code_(code) {}

void ThrowLastError(const char* operation) {
  throw EWin32Error(operation, GetLastError());
}
