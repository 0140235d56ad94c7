// bare_dialog: the start-up benchmark's yardstick. A plain Win32 window of
// the fingerprint window's shape (caption, icon, label, a memo holding a
// fixed fingerprint, a Done button; the same styles, font, resources and
// manifest) that does no other work. window_reader reads it as it reads the
// real window, so the two start-up times compare directly.
#include <windows.h>
#include <commctrl.h>

#include "app/bench/startupphases.h"

namespace {

const wchar_t kClass[] = L"TallyvarBareDialog";
const int kDoneId = 1;
const wchar_t kFingerprint[] =
    L"FINGERPRINT:[\r\n"
    L"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
    L"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
    L"\r\n]";

HFONT font = nullptr;

HWND Child(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, DWORD exStyle, int x, int y, int w,
           int h, int id) {
  HWND child = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return child;
}

LRESULT CALLBACK Procedure(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      Child(window, L"Static", nullptr, SS_ICON, 0, 8, 8, 32, 32, 0);
      SendMessageW(GetWindow(window, GW_CHILD), STM_SETICON,
                   reinterpret_cast<WPARAM>(LoadIconW(GetModuleHandleW(nullptr), L"MAINICON")), 0);
      Child(window, L"Static", L"Copy the content below to provide the host fingerprint:", 0, 0, 46, 27, 270, 13, 0);
      Child(window, L"Edit", kFingerprint, WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL, WS_EX_CLIENTEDGE,
            8, 46, 474, 275, 0);
      Child(window, L"Button", L"Done", WS_TABSTOP | BS_PUSHBUTTON, 0, 407, 331, 75, 25, kDoneId);
      return 0;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == kDoneId) DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, msg, wParam, lParam);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  TALLYVAR_PHASE("winmain");
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  TALLYVAR_PHASE("common-controls");
  font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &Procedure;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hIcon = LoadIconW(instance, L"MAINICON");
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClass;
  RegisterClassExW(&wc);
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_CLIPCHILDREN;
  const DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CONTROLPARENT | WS_EX_APPWINDOW;
  RECT rect = {0, 0, 490, 364};
  AdjustWindowRectEx(&rect, style, FALSE, exStyle);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  HWND window = CreateWindowExW(exStyle, kClass, L"Host Finger Print", style,
                                (GetSystemMetrics(SM_CXVIRTUALSCREEN) - width) / 2,
                                (GetSystemMetrics(SM_CYVIRTUALSCREEN) - height) / 2, width, height, nullptr,
                                nullptr, instance, nullptr);
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  TALLYVAR_PHASE("window-created");
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  TALLYVAR_PHASE("window-shown");
  TALLYVAR_PHASES_WRITE();
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (IsDialogMessageW(window, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  DeleteObject(font);
  return 0;
}
