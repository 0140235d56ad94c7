// Test helpers for the forms layer and the window: reading a window's text
// the way another program would (WM_GETTEXT into a buffer filled with junk
// first, so a call that writes nothing fails), handling pending messages, and
// a child's rectangle in its parent's client coordinates.
#ifndef TALLYVAR_APP_TESTING_FORMS_TESTING_H_
#define TALLYVAR_APP_TESTING_FORMS_TESTING_H_

#include <windows.h>

#include <string>
#include <vector>

#include "app/forms/ansitext.h"

inline std::string WindowText(HWND window) {
  std::vector<wchar_t> buffer(70000, L'#');
  const LRESULT copied = SendMessageW(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
  if (copied < 0 || static_cast<size_t>(copied) >= buffer.size() || buffer[copied] != L'\0') {
    return "<no text written>";
  }
  return FromControlText(std::wstring(buffer.data(), static_cast<size_t>(copied)));
}

// Handles pending messages (posted ones included) without blocking.
inline void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

inline RECT ChildRect(HWND child) {
  RECT rect;
  GetWindowRect(child, &rect);
  MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

#endif  // TALLYVAR_APP_TESTING_FORMS_TESTING_H_
