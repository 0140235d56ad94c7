#include "app/forms/tlabel.h"

#include "app/forms/ansitext.h"

TLabel::TLabel(TForm* parent) : TControl(parent, L"STATIC", WS_VISIBLE | SS_LEFTNOWORDWRAP, 0) {
  AdjustSize();
}

void TLabel::SetCaption(const char* caption) {
  SetText(caption);
  AdjustSize();
}

void TLabel::SetBounds(int left, int top, int /*width*/, int /*height*/) {
  TControl::SetBounds(left, top, Width(), Height());
  AdjustSize();
}

void TLabel::AdjustSize() {
  HWND window = Handle();
  if (window == nullptr) return;
  std::wstring text = ToControlText(Text().c_str());
  if (text.empty()) text = L" ";  // an empty label keeps one line's height
  HDC dc = GetDC(window);
  if (dc == nullptr) return;
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(window, WM_GETFONT, 0, 0)));
  RECT rect = {0, 0, 0, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, DT_CALCRECT | DT_EXPANDTABS);
  // The measure is the sum of advance widths, but smoothed glyphs may put
  // ink one pixel past the last advance, which the label would clip (seen:
  // the colon of "fingerprint:" under a substituted font).
  rect.right += 1;
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  TControl::SetBounds(Left(), Top(), rect.right - rect.left, rect.bottom - rect.top);
  // Growing repaints only the uncovered part; the rest still shows the old
  // text, so the whole label is redrawn.
  InvalidateRect(window, nullptr, TRUE);
}
