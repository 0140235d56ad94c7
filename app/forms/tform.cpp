#include "app/forms/tform.h"

#include <algorithm>

#include "app/forms/ansitext.h"
#include "app/forms/dpi.h"
#include "app/forms/tapplication.h"
#include "app/forms/tscreen.h"
#include "app/forms/win32error.h"

namespace {

const wchar_t kFormClass[] = L"TallyvarForm";

// A dialog frame: no sizing border, no minimise or maximise box.
const DWORD kFormStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_CLIPCHILDREN;
const DWORD kFormExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CONTROLPARENT;

// The form font: Tahoma 8 pt at 96 dpi. Height = -(points * dpi / 72) =
// -(8 * 96 / 72) = -10.67, rounded to -11 (negative: character height).
const char kDefaultFontFace[] = "Tahoma";
const int kDefaultFontHeight = -11;

UniqueFont MakeFont(const char* face, int height) {
  const std::wstring name = ToControlText(face);
  HFONT font = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_DONTCARE, name.c_str());
  if (font == nullptr) ThrowLastError("CreateFont");
  return UniqueFont(font);
}

}  // namespace

void TForm::RegisterFormClass(HINSTANCE instance) {
  WNDCLASSEXW wc = {};
  if (GetClassInfoExW(instance, kFormClass, &wc)) return;
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &TForm::WindowProcedure;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hIcon = LoadIconW(instance, L"MAINICON");  // null when the program has none
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kFormClass;
  if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    ThrowLastError("RegisterClassEx");
  }
}

TForm::TForm() {
  font_ = MakeFont(kDefaultFontFace, kDefaultFontHeight);
  fontFace_ = kDefaultFontFace;
  fontHeight_ = kDefaultFontHeight;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterFormClass(instance);
  // `this` travels as the creation parameter: the window procedure stores it
  // at WM_NCCREATE, the first message, and takes the handle from there on.
  HWND window = CreateWindowExW(kFormExStyle, kFormClass, L"", kFormStyle, CW_USEDEFAULT,
                                CW_USEDEFAULT, 200, 100, nullptr, nullptr, instance, this);
  if (window == nullptr) ThrowLastError("CreateWindowEx (form)");
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);
}

TForm::~TForm() {
  // Controls first: their windows are children of ours.
  controls_.clear();
  if (handle_) {
    SetWindowLongPtrW(handle_.Get(), GWLP_USERDATA, 0);
    handle_.Reset();
  }
}

LRESULT CALLBACK TForm::WindowProcedure(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* creating = static_cast<TForm*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    if (creating != nullptr) {
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creating));
      creating->handle_.Reset(window);
    }
  }
  auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr) return DefWindowProcW(window, msg, wParam, lParam);
  TMessage message = {msg, wParam, lParam, 0};
  try {
    form->WndProc(message);
  } catch (...) {
    // Nothing may unwind through the platform's frames.
    if (Application != nullptr) Application->HandleException();
    return 0;
  }
  return message.Result;
}

void TForm::WndProc(TMessage& message) {
  HWND window = handle_.Get();
  switch (message.Msg) {
    case WM_NCCREATE:
      EnableNonClientScaling(window);
      break;
    case WM_DPICHANGED:
      ChangeScale(LOWORD(message.WParam), reinterpret_cast<const RECT*>(message.LParam));
      message.Result = 0;
      return;
    case WM_COMMAND: {
      TControl* control = FindControl(reinterpret_cast<HWND>(message.LParam));
      if (control != nullptr) {
        control->Command(HIWORD(message.WParam));
        message.Result = 0;
        return;
      }
      break;
    }
    case WM_SIZE:
      if (message.WParam != SIZE_MINIMIZED) {
        for (auto& control : controls_) {
          control->ApplyAnchors(LOWORD(message.LParam), HIWORD(message.LParam));
        }
      }
      break;
    case WM_SETCURSOR:
      if (Screen->Cursor() != crDefault) {
        ::SetCursor(Screen->CursorHandle());
        message.Result = TRUE;
        return;
      }
      break;
    case WM_CTLCOLORSTATIC:
      // Labels and the image sit on the form's face colour.
      SetBkColor(reinterpret_cast<HDC>(message.WParam), GetSysColor(COLOR_BTNFACE));
      message.Result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      return;
    case WM_CLOSE:
      DestroyWindow(window);
      message.Result = 0;
      return;
    case WM_DESTROY:
      for (auto& control : controls_) control->Detach();
      break;
    case WM_NCDESTROY: {
      handle_.Release();
      const bool endsApplication = isMainForm_;
      message.Result = DefWindowProcW(window, message.Msg, message.WParam, message.LParam);
      if (endsApplication) PostQuitMessage(0);
      return;
    }
    default:
      break;
  }
  message.Result = DefWindowProcW(window, message.Msg, message.WParam, message.LParam);
}

std::string TForm::Caption() const {
  if (!handle_) return std::string();
  wchar_t text[512];
  const int copied = GetWindowTextW(handle_.Get(), text, 512);
  return FromControlText(std::wstring(text, copied > 0 ? static_cast<size_t>(copied) : 0));
}

void TForm::SetCaption(const char* caption) {
  if (handle_) SetWindowTextW(handle_.Get(), ToControlText(caption).c_str());
}

void TForm::SetClientSize(int width, int height) {
  if (!handle_) return;
  RECT rect = {0, 0, width, height};
  AdjustFrameRect(&rect, static_cast<DWORD>(GetWindowLongW(handle_.Get(), GWL_STYLE)),
                  static_cast<DWORD>(GetWindowLongW(handle_.Get(), GWL_EXSTYLE)), MonitorPPI());
  SetWindowPos(handle_.Get(), nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::SetFont(const char* face, int height) {
  // The same font again (the form's design names the default one): creating
  // and handing out an equal font would change no pixel.
  if (font_ && fontFace_ == face && fontHeight_ == height) return;
  UniqueFont font = MakeFont(face, height);
  if (handle_) SendMessageW(handle_.Get(), WM_SETFONT, reinterpret_cast<WPARAM>(font.Get()), FALSE);
  for (auto& control : controls_) {
    if (control->Handle() == nullptr) continue;
    SendMessageW(control->Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font.Get()), TRUE);
    control->FontChanged();
  }
  font_ = std::move(font);  // the old font is deleted only now that nobody uses it
  fontFace_ = face;
  fontHeight_ = height;
}

int TForm::MonitorPPI() const { return WindowDpi(handle_.Get()); }

void TForm::ScaleForPPI(int newPpi) { ChangeScale(newPpi, nullptr); }

void TForm::ChangeScale(int newPpi, const RECT* frame) {
  if (!handle_ || newPpi <= 0) return;
  const int oldPpi = pixelsPerInch_;
  const auto scale = [&](int value) { return MulDiv(value, newPpi, oldPpi); };
  // Every bound is taken before anything moves: resizing the frame first
  // lets anchored controls follow it, then each control gets its scaled
  // bounds, which also become the new base of its anchors.
  std::vector<RECT> bounds;
  for (auto& control : controls_) bounds.push_back(control->BoundsRect());
  if (frame != nullptr) {
    SetWindowPos(handle_.Get(), nullptr, frame->left, frame->top, frame->right - frame->left,
                 frame->bottom - frame->top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (newPpi == oldPpi) return;
  pixelsPerInch_ = newPpi;
  if (frame == nullptr) {
    RECT client;
    GetClientRect(handle_.Get(), &client);
    SetClientSize(scale(client.right), scale(client.bottom));
  }
  for (size_t i = 0; i < controls_.size(); ++i) {
    const RECT& r = bounds[i];
    controls_[i]->SetBounds(scale(r.left), scale(r.top), scale(r.right - r.left), scale(r.bottom - r.top));
  }
  // Labels measure their captions again in the new font.
  const std::string face = fontFace_;  // SetFont assigns fontFace_
  SetFont(face.c_str(), scale(fontHeight_));
  LoadWindowIcons();
}

void TForm::LoadWindowIcons() {
  const struct {
    WPARAM which;
    int metric;
    UniqueIcon* owner;
  } icons[] = {{ICON_BIG, SM_CXICON, &bigIcon_}, {ICON_SMALL, SM_CXSMICON, &smallIcon_}};
  for (const auto& icon : icons) {
    const int size = SystemMetricForDpi(icon.metric, pixelsPerInch_);
    UniqueIcon loaded(static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, size, size, LR_DEFAULTCOLOR)));
    if (!loaded) continue;  // a program without the icon keeps the class's
    SendMessageW(handle_.Get(), WM_SETICON, icon.which, reinterpret_cast<LPARAM>(loaded.Get()));
    *icon.owner = std::move(loaded);  // the previous icon goes once it is no longer shown
  }
}

void TForm::Show() {
  if (!handle_) return;
  if (OnShow) OnShow(this);
  if (!shownOnce_) {
    CenterOnDesktop();
    shownOnce_ = true;
  }
  ShowWindow(handle_.Get(), SW_SHOW);
  // Focus before the first paint: a control that takes the focus redraws
  // its frame, which after the paint would draw it (and a memo's scroll bar)
  // a second time.
  HWND first = GetNextDlgTabItem(handle_.Get(), nullptr, FALSE);
  if (first != nullptr) SetFocus(first);
  UpdateWindow(handle_.Get());
}

void TForm::Close() {
  if (handle_) SendMessageW(handle_.Get(), WM_CLOSE, 0, 0);
}

void TForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TForm::CenterOnDesktop() {
  RECT rect;
  GetWindowRect(handle_.Get(), &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  // The whole desktop (all monitors), not the work area of one.
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN) + (GetSystemMetrics(SM_CXVIRTUALSCREEN) - width) / 2;
  const int top = GetSystemMetrics(SM_YVIRTUALSCREEN) + (GetSystemMetrics(SM_CYVIRTUALSCREEN) - height) / 2;
  SetWindowPos(handle_.Get(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::ArrangeTabOrder() {
  std::vector<TControl*> stops;
  for (auto& control : controls_) {
    if (control->TabOrder() >= 0 && control->Handle() != nullptr) stops.push_back(control.get());
  }
  std::stable_sort(stops.begin(), stops.end(),
                   [](const TControl* a, const TControl* b) { return a->TabOrder() < b->TabOrder(); });
  // The dialog keyboard interface walks tab stops in z-order.
  HWND after = HWND_TOP;
  for (TControl* control : stops) {
    SetWindowPos(control->Handle(), after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    after = control->Handle();
  }
}

TControl* TForm::FindControl(HWND window) const {
  if (window == nullptr) return nullptr;
  for (const auto& control : controls_) {
    if (control->Handle() == window) return control.get();
  }
  return nullptr;
}
