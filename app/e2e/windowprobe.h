// Looks at the fingerprint window from another process, as a user or a
// script on the same desktop would: FindWindow, EnumChildWindows,
// WM_GETTEXT and BM_CLICK only.
#ifndef TALLYVAR_APP_E2E_WINDOWPROBE_H_
#define TALLYVAR_APP_E2E_WINDOWPROBE_H_

#include <windows.h>

#include <string>
#include <vector>

struct WindowState {
  HWND window = nullptr;
  std::string label;  // UTF-8
  std::string memo;   // the memo's whole text, UTF-8
  RECT rect = {0, 0, 0, 0};
};

// Makes this process DPI aware, so that the sizes it reads from a window
// scaled for a display above 96 DPI are the window's real pixels, not the
// 96 DPI figures the system would show a process it stretches as a bitmap.
// Call before looking at any window.
void MakeProcessDpiAware();

// One child window of the fingerprint window, as seen from outside.
struct ChildWindow {
  std::string cls;   // window class, as GetClassName gives it
  std::string text;  // UTF-8
  RECT rect;         // in the parent's client coordinates
  bool visible;
  bool icon;         // a static control showing an icon
};
std::vector<ChildWindow> ChildWindows(HWND window);

// The window captioned "Host Finger Print", waited for up to timeoutMs; null
// when it did not appear.
HWND WaitForFingerprintWindow(unsigned long timeoutMs);

// Waits up to timeoutMs for the window to appear and its collect flow to
// finish (the label no longer reads "Gathering fingerprint..."), then reads
// it. False with *error when either did not happen in time.
bool WaitForResult(unsigned long timeoutMs, WindowState* state, std::string* error);

// The memo's lines: its text cut at each CR LF; the empty piece after a
// final CR LF is not a line.
std::vector<std::string> MemoLines(const std::string& memo);

// Posts BM_CLICK to the window's button captioned `caption` (posted, because
// the press may end the process that would answer a sent message). False
// when there is no such button.
bool ClickButton(HWND window, const char* caption);

// Milliseconds from the creation of the process owning `window` to now; -1
// when the platform does not tell.
long long MsSinceProcessStart(HWND window);

#endif  // TALLYVAR_APP_E2E_WINDOWPROBE_H_
