#include "app/forms/tapplication.h"

#include <windows.h>
#include <commctrl.h>

#include <stdexcept>

#include "app/forms/ansitext.h"

TApplication* Application = nullptr;

TApplication::TApplication() { Application = this; }

TApplication::~TApplication() {
  // Last form first: later forms may refer to the main form.
  while (!forms_.empty()) forms_.pop_back();
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
}

void TApplication::Adopt(std::unique_ptr<TForm> form) {
  TForm* raw = form.get();
  forms_.push_back(std::move(form));
  if (mainForm_ == nullptr) {
    mainForm_ = raw;
    raw->isMainForm_ = true;
    if (mainFormOnTaskBar_ && raw->Handle() != nullptr) {
      const LONG exStyle = GetWindowLongW(raw->Handle(), GWL_EXSTYLE);
      SetWindowLongW(raw->Handle(), GWL_EXSTYLE, exStyle | WS_EX_APPWINDOW);
    }
  }
  raw->DoCreate();
}

void TApplication::Run() {
  if (mainForm_ == nullptr || mainForm_->Handle() == nullptr) return;
  mainForm_->Show();
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // Tab, arrow keys and the like move between the main form's controls.
    HWND form = mainForm_->Handle();
    if (form != nullptr && IsDialogMessageW(form, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void TApplication::Terminate() { PostQuitMessage(0); }

void TApplication::ShowException(const std::exception& error) {
  HWND owner = mainForm_ != nullptr ? mainForm_->Handle() : nullptr;
  MessageBoxW(owner, ToControlText(error.what()).c_str(), ToControlText(title_.c_str()).c_str(),
              MB_OK | MB_ICONSTOP);
}

void TApplication::HandleException() noexcept {
  try {
    try {
      throw;
    } catch (const std::exception& error) {
      if (OnException) {
        OnException(error);
      } else {
        ShowException(error);
      }
    } catch (...) {
      const std::runtime_error empty("");
      if (OnException) {
        OnException(empty);
      } else {
        ShowException(empty);
      }
    }
  } catch (...) {
    // The display itself failed: nothing is left that could show it.
  }
}
