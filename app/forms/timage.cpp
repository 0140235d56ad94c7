#include "app/forms/timage.h"

TImage::TImage(TForm* parent)
    : TControl(parent, L"STATIC", WS_VISIBLE | SS_ICON | SS_REALSIZECONTROL, 0) {}

bool TImage::LoadIconResource(const wchar_t* name) {
  HANDLE loaded = LoadImageW(GetModuleHandleW(nullptr), name, IMAGE_ICON, Width(), Height(),
                             LR_DEFAULTCOLOR);
  if (loaded == nullptr) return false;
  UniqueIcon icon(static_cast<HICON>(loaded));
  SendMessageW(Handle(), STM_SETICON, reinterpret_cast<WPARAM>(icon.Get()), 0);
  icon_ = std::move(icon);  // the previous icon goes only once it is no longer shown
  iconName_ = name;
  return true;
}

void TImage::SetBounds(int left, int top, int width, int height) {
  const bool resized = width != Width() || height != Height();
  TControl::SetBounds(left, top, width, height);
  if (!resized || !icon_) return;
  const std::wstring name = iconName_;  // LoadIconResource assigns iconName_
  LoadIconResource(name.c_str());
}
