#include "win32/errortext.h"

#include <windows.h>

#include <cstdio>

#include "win32/uniquehandle.h"

namespace {

// The system's message for `code`, trimmed; empty when it has none.
std::string SystemMessage(DWORD code) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  const LocalMemory owner(text);
  std::string result;
  if (length > 0 && text != nullptr) result.assign(text, length);
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                             result.back() == ' ' || result.back() == '.')) {
    result.pop_back();
  }
  return result;
}

}  // namespace

std::string Win32ErrorText(unsigned long code) {
  std::string result = SystemMessage(code);
  if (result.empty()) result = "error " + std::to_string(code);
  return result;
}

std::string ComErrorText(long result) {
  const HRESULT hr = static_cast<HRESULT>(result);
  std::string text = SystemMessage(static_cast<DWORD>(hr));
  if (text.empty() && HRESULT_FACILITY(hr) == FACILITY_WIN32) text = SystemMessage(HRESULT_CODE(hr));
  if (text.empty()) {
    char fallback[32];
    std::snprintf(fallback, sizeof fallback, "HRESULT 0x%08lX", static_cast<unsigned long>(hr));
    text = fallback;
  }
  return text;
}
