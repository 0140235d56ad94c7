#include "app/forms/win32error.h"

#include <windows.h>

std::string Win32ErrorText(unsigned long code) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string result;
  if (length > 0 && text != nullptr) result.assign(text, length);
  if (text != nullptr) LocalFree(text);
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                             result.back() == ' ' || result.back() == '.')) {
    result.pop_back();
  }
  if (result.empty()) result = "error " + std::to_string(code);
  return result;
}

EWin32Error::EWin32Error(const char* operation, unsigned long code)
    : std::runtime_error(std::string(operation) + " failed: " + Win32ErrorText(code) + " (" +
                         std::to_string(code) + ")"),
      code_(code) {}

void ThrowLastError(const char* operation) {
  throw EWin32Error(operation, GetLastError());
}
