#include "app/forms/ansitext.h"

#include <windows.h>

std::wstring ToControlText(const char* ansi) {
  if (ansi == nullptr || *ansi == '\0') return std::wstring();
  // First call asks for the size (terminator included, because the length is -1).
  int size = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
  if (size <= 1) return std::wstring();
  std::wstring wide(static_cast<size_t>(size), L'\0');
  size = MultiByteToWideChar(CP_ACP, 0, ansi, -1, &wide[0], size);
  wide.resize(size > 0 ? static_cast<size_t>(size - 1) : 0);
  return wide;
}

std::string FromControlText(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int length = static_cast<int>(wide.size());
  int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string ansi(static_cast<size_t>(size), '\0');
  size = WideCharToMultiByte(CP_ACP, 0, wide.data(), length, &ansi[0], size, nullptr, nullptr);
  ansi.resize(size > 0 ? static_cast<size_t>(size) : 0);
  return ansi;
}
