// TForm: a top-level dialog window with child controls that it owns.
//
// The frame is a dialog frame: a caption with a system menu and a close box,
// no sizing border, no minimise or maximise box. The form is centred on the
// desktop when it is first shown. Its font (and that of every control) is
// Tahoma, height -11 (8 point at 96 dpi), unless SetFont changes it.
//
// Scale: a form's sizes are pixels at PixelsPerInch, 96 until the form is
// scaled. ScaleForPPI (or ScaleForMonitor, to the DPI of the display the
// window is on) multiplies the client size, every control's bounds and the
// font height by new/old DPI, each rounded as MulDiv rounds. When the window
// moves to a display of another DPI (WM_DPICHANGED, sent to per-monitor aware
// programs) the form scales to it and takes the frame the system suggests.
// Scaled away from 96 DPI, the window's own icons (caption and task switcher)
// are the program's MAINICON loaded at the sizes of the new DPI.
//
// Messages: the window procedure finds the form through the pointer it
// stores while the window handles WM_NCCREATE, so every message of the
// window, from the first, reaches the form. It calls the virtual WndProc, whose default dispatches to the
// member handlers below and then to the platform's default processing. A
// derived form overrides WndProc and calls TForm::WndProc to pass a message
// on (a derived form sees the creation messages only through TForm's own
// handling, since they arrive while TForm's constructor runs). No exception
// leaves the window procedure: one that escapes WndProc is handed to the
// application (TApplication::HandleException).
#ifndef TALLYVAR_APP_FORMS_TFORM_H_
#define TALLYVAR_APP_FORMS_TFORM_H_

#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/forms/dpi.h"
#include "app/forms/handles.h"
#include "app/forms/tcontrol.h"
#include "app/forms/tobject.h"

// One window message as the form's WndProc sees it; Result is what the
// window procedure returns.
struct TMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result;
};

class TForm : public TObject {
 public:
  // Creates the (hidden) window. Throws EWin32Error when the platform refuses.
  TForm();
  ~TForm() override;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  // Null after the window was destroyed (closed).
  HWND Handle() const { return handle_.Get(); }
  HFONT Font() const { return font_.Get(); }

  std::string Caption() const;
  void SetCaption(const char* caption);
  // Sizes the frame so that the client area is width x height.
  void SetClientSize(int width, int height);
  // Replaces the font of the form and of every control; does nothing when
  // face and height are those of the current font. Throws EWin32Error when
  // the font cannot be created.
  void SetFont(const char* face, int height);

  // The DPI the form's sizes are currently scaled for.
  int PixelsPerInch() const { return pixelsPerInch_; }
  // The DPI of the display the window is on.
  int MonitorPPI() const;
  // Scales the form from PixelsPerInch to newPpi (see above); the frame's
  // top-left corner stays. Does nothing when the DPI is the same.
  void ScaleForPPI(int newPpi);
  void ScaleForMonitor() { ScaleForPPI(MonitorPPI()); }

  // Creates a control owned by the form; the control's constructor takes the
  // form as its first argument.
  template <typename T, typename... Args>
  T* Add(Args&&... args) {
    auto control = std::make_unique<T>(this, std::forward<Args>(args)...);
    T* raw = control.get();
    controls_.push_back(std::move(control));
    return raw;
  }

  // Raises OnShow, then shows the window (centred on the desktop the first
  // time) and gives the focus to the first control in tab order.
  void Show();
  // Asks the form to close (WM_CLOSE). Closing destroys the window; closing
  // the application's main form ends the application's message loop.
  void Close();

  TNotifyEvent OnCreate;
  TNotifyEvent OnShow;

  // Raises OnCreate. The application calls it once the form is constructed.
  void DoCreate();

 protected:
  // The window procedure. The default handles control notifications,
  // resizing (anchors), the screen cursor, the background of static
  // controls, closing and destruction, and leaves everything else to
  // DefWindowProc. Sets message.Result. WM_DPICHANGED scales the form.
  virtual void WndProc(TMessage& message);

 private:
  friend class TControl;
  friend class TApplication;
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  static void RegisterFormClass(HINSTANCE instance);
  int NextControlId() const { return kFirstControlId + static_cast<int>(controls_.size()); }
  void ArrangeTabOrder();
  void CenterOnDesktop();
  // Scales to newPpi; `frame` (screen coordinates), when given, becomes the
  // window's rectangle, else the frame is sized around the scaled client.
  void ChangeScale(int newPpi, const RECT* frame);
  void LoadWindowIcons();
  TControl* FindControl(HWND window) const;

  // IDOK and IDCANCEL (1, 2) are what the dialog keyboard interface sends for
  // Enter and Escape; control ids start well above them.
  static constexpr int kFirstControlId = 100;

  UniqueWindow handle_;
  UniqueFont font_;
  std::string fontFace_;
  int fontHeight_ = 0;
  int pixelsPerInch_ = kDesignDpi;
  UniqueIcon bigIcon_;    // null while the class icon serves
  UniqueIcon smallIcon_;
  std::vector<std::unique_ptr<TControl>> controls_;
  bool shownOnce_ = false;
  bool isMainForm_ = false;
};

#endif  // TALLYVAR_APP_FORMS_TFORM_H_
