#include "app/forms/tcontrol.h"

#include "app/forms/ansitext.h"
#include "app/forms/tform.h"
#include "app/forms/win32error.h"

TControl::TControl(TForm* parent, const wchar_t* windowClass, DWORD style, DWORD exStyle)
    : parent_(parent) {
  const HMENU id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(parent->NextControlId()));
  HWND window = CreateWindowExW(exStyle, windowClass, L"", style | WS_CHILD, 0, 0, 0, 0,
                                parent->Handle(), id, GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) ThrowLastError("CreateWindowEx (control)");
  handle_.Reset(window);
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(parent->Font()), FALSE);
}

TControl::~TControl() = default;

RECT TControl::BoundsRect() const {
  RECT rect = {0, 0, 0, 0};
  if (!handle_) return rect;
  GetWindowRect(handle_.Get(), &rect);
  MapWindowPoints(HWND_DESKTOP, parent_->Handle(), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

int TControl::Left() const { return BoundsRect().left; }
int TControl::Top() const { return BoundsRect().top; }
int TControl::Width() const {
  const RECT r = BoundsRect();
  return r.right - r.left;
}
int TControl::Height() const {
  const RECT r = BoundsRect();
  return r.bottom - r.top;
}

void TControl::SetBounds(int left, int top, int width, int height) {
  if (!handle_) return;
  SetWindowPos(handle_.Get(), nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  CaptureAnchorBase();
}

bool TControl::Visible() const {
  return handle_ && (GetWindowLongW(handle_.Get(), GWL_STYLE) & WS_VISIBLE) != 0;
}

void TControl::SetVisible(bool visible) {
  if (handle_) ShowWindow(handle_.Get(), visible ? SW_SHOWNA : SW_HIDE);
}

void TControl::SetAnchors(TAnchors anchors) {
  anchors_ = anchors;
  CaptureAnchorBase();
}

void TControl::SetTabOrder(int order) {
  tabOrder_ = order;
  if (!handle_) return;
  LONG style = GetWindowLongW(handle_.Get(), GWL_STYLE);
  style = order >= 0 ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
  SetWindowLongW(handle_.Get(), GWL_STYLE, style);
  parent_->ArrangeTabOrder();
}

std::string TControl::Text() const {
  if (!handle_) return std::string();
  const int length = GetWindowTextLengthW(handle_.Get());
  if (length <= 0) return std::string();
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(handle_.Get(), &text[0], length + 1);
  text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
  return FromControlText(text);
}

void TControl::SetText(const char* text) {
  if (handle_) SetWindowTextW(handle_.Get(), ToControlText(text).c_str());
}

void TControl::CaptureAnchorBase() {
  anchorBounds_ = BoundsRect();
  RECT client = {0, 0, 0, 0};
  if (parent_->Handle() != nullptr) GetClientRect(parent_->Handle(), &client);
  anchorClient_ = {client.right, client.bottom};
}

void TControl::ApplyAnchors(int clientWidth, int clientHeight) {
  if (!handle_ || anchors_ == (akLeft | akTop)) return;
  const int dx = clientWidth - anchorClient_.cx;
  const int dy = clientHeight - anchorClient_.cy;
  RECT r = anchorBounds_;
  // Right-anchored edges follow the right side; a control not also anchored
  // on the left moves, one anchored on both sides stretches. Same vertically.
  if (anchors_ & akRight) {
    r.right += dx;
    if (!(anchors_ & akLeft)) r.left += dx;
  }
  if (anchors_ & akBottom) {
    r.bottom += dy;
    if (!(anchors_ & akTop)) r.top += dy;
  }
  SetWindowPos(handle_.Get(), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}
