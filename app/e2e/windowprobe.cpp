#include "app/e2e/windowprobe.h"

#include "win32/processclock.h"
#include "win32/uniquehandle.h"

namespace {

const wchar_t kWindowCaption[] = L"Host Finger Print";
const char kGathering[] = "Gathering fingerprint...";

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int length = static_cast<int>(wide.size());
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, &text[0], size, nullptr, nullptr);
  return text;
}

// WM_GETTEXT into a buffer filled with junk: a reply that wrote nothing is a
// failure, never an empty text.
bool ReadText(HWND window, std::string* text) {
  std::vector<wchar_t> buffer(65536, L'#');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                           SMTO_ABORTIFHUNG, 5000, &copied)) {
    return false;
  }
  if (copied >= buffer.size() || buffer[copied] != L'\0') return false;
  *text = Utf8(std::wstring(buffer.data(), copied));
  return true;
}

struct Children {
  HWND label = nullptr;
  HWND memo = nullptr;
  std::vector<HWND> buttons;
};

// EnumChildWindows callback. Nothing may unwind through the platform's
// frames: when the button list cannot grow, the walk stops there.
BOOL CALLBACK SortChild(HWND child, LPARAM context) {
  auto* children = reinterpret_cast<Children*>(context);
  wchar_t cls[64] = L"";
  GetClassNameW(child, cls, 64);
  if (lstrcmpiW(cls, L"Edit") == 0) {
    children->memo = child;
  } else if (lstrcmpiW(cls, L"Button") == 0) {
    try {
      children->buttons.push_back(child);
    } catch (...) {
      return FALSE;
    }
  } else if (lstrcmpiW(cls, L"Static") == 0 && (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) {
    children->label = child;
  }
  return TRUE;
}

Children FindChildren(HWND window) {
  Children children;
  EnumChildWindows(window, &SortChild, reinterpret_cast<LPARAM>(&children));
  return children;
}

BOOL CALLBACK ListChild(HWND child, LPARAM context) {
  auto* list = reinterpret_cast<std::vector<ChildWindow>*>(context);
  ChildWindow entry;
  wchar_t cls[64] = L"";
  GetClassNameW(child, cls, 64);
  entry.cls = Utf8(cls);
  if (!ReadText(child, &entry.text)) entry.text = "<unreadable>";
  GetWindowRect(child, &entry.rect);
  MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&entry.rect), 2);
  const LONG style = GetWindowLongW(child, GWL_STYLE);
  entry.visible = (style & WS_VISIBLE) != 0;
  entry.icon = lstrcmpiW(cls, L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON;
  try {
    list->push_back(entry);
  } catch (...) {
    return FALSE;  // nothing may unwind through the platform's frames
  }
  return TRUE;
}

}  // namespace

void MakeProcessDpiAware() { SetProcessDPIAware(); }

std::vector<ChildWindow> ChildWindows(HWND window) {
  std::vector<ChildWindow> children;
  EnumChildWindows(window, &ListChild, reinterpret_cast<LPARAM>(&children));
  return children;
}

HWND WaitForFingerprintWindow(unsigned long timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    HWND window = FindWindowW(nullptr, kWindowCaption);
    if (window != nullptr) return window;
    if (GetTickCount64() >= end) return nullptr;
    Sleep(5);
  }
}

bool WaitForResult(unsigned long timeoutMs, WindowState* state, std::string* error) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  HWND window = WaitForFingerprintWindow(timeoutMs);
  if (window == nullptr) {
    *error = "the window \"Host Finger Print\" did not appear";
    return false;
  }
  std::string label;
  for (;;) {
    const Children children = FindChildren(window);
    std::string memo;
    if (children.label != nullptr && children.memo != nullptr && ReadText(children.label, &label) &&
        !label.empty() && label != kGathering && ReadText(children.memo, &memo)) {
      state->window = window;
      state->label = label;
      state->memo = memo;
      GetWindowRect(window, &state->rect);
      return true;
    }
    if (GetTickCount64() >= end) {
      *error = "the collect flow did not finish; label \"" + label + "\"";
      return false;
    }
    Sleep(5);
  }
}

std::vector<std::string> MemoLines(const std::string& memo) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < memo.size()) {
    size_t stop = memo.find("\r\n", start);
    if (stop == std::string::npos) stop = memo.size();
    lines.push_back(memo.substr(start, stop - start));
    start = stop + 2;
  }
  return lines;
}

bool ClickButton(HWND window, const char* caption) {
  for (HWND button : FindChildren(window).buttons) {
    std::string text;
    if (ReadText(button, &text) && text == caption) return PostMessageW(button, BM_CLICK, 0, 0) != 0;
  }
  return false;
}

long long MsSinceProcessStart(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  const KernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return -1;
  return static_cast<long long>(MsSinceCreation(process.Get()));
}
