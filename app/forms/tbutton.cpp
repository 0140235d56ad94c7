#include "app/forms/tbutton.h"

TButton::TButton(TForm* parent) : TControl(parent, L"BUTTON", WS_VISIBLE | BS_PUSHBUTTON, 0) {}

void TButton::Command(WORD notification) {
  if (notification == BN_CLICKED && OnClick) OnClick(this);
}
