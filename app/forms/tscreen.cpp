#include "app/forms/tscreen.h"

namespace {
TScreen screenInstance;
}  // namespace

TScreen* Screen = &screenInstance;

HCURSOR TScreen::CursorHandle() const {
  const LPCWSTR shape = cursor_ == crHourGlass ? reinterpret_cast<LPCWSTR>(IDC_WAIT)
                                               : reinterpret_cast<LPCWSTR>(IDC_ARROW);
  return LoadCursorW(nullptr, shape);  // shared system cursor: never destroyed
}

void TScreen::SetCursor(int cursor) {
  cursor_ = cursor;
  if (cursor != crDefault) {
    ::SetCursor(CursorHandle());
    return;
  }
  // Back to the window's own cursor: ask the window under the mouse to set it,
  // as it would on the next mouse move.
  POINT point;
  HWND window = GetCursorPos(&point) ? WindowFromPoint(point) : nullptr;
  if (window != nullptr && GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
    const LRESULT hit = SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y));
    SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window),
                 MAKELPARAM(static_cast<WORD>(hit), WM_MOUSEMOVE));
  } else {
    ::SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
  }
}
