// TControl: a child window of a form, owned by that form (TForm::Add). The
// form creates it with its own font and dispatches the form-level messages
// that concern it (commands, resizing). Positions are in the form's client
// coordinates.
//
// Anchors: a control keeps the distance of each anchored edge to the same edge
// of the form's client area when the form is resized. Left and top are the
// default; a control anchored on opposite sides stretches.
#ifndef TALLYVAR_APP_FORMS_TCONTROL_H_
#define TALLYVAR_APP_FORMS_TCONTROL_H_

#include <windows.h>

#include <string>

#include "app/forms/handles.h"
#include "app/forms/tobject.h"

class TForm;

enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;

class TControl : public TObject {
 public:
  ~TControl() override;
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  // Null once the form's window (and with it this one) has been destroyed.
  HWND Handle() const { return handle_.Get(); }
  TForm* Parent() const { return parent_; }

  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  virtual void SetBounds(int left, int top, int width, int height);

  bool Visible() const;
  void SetVisible(bool visible);

  TAnchors Anchors() const { return anchors_; }
  void SetAnchors(TAnchors anchors);

  // Tab order among the form's tab-stop controls, 0 first; -1 means none.
  int TabOrder() const { return tabOrder_; }
  void SetTabOrder(int order);

  // The window text in ANSI.
  std::string Text() const;

 protected:
  // Creates the child window of `parent` (WS_CHILD is added; WS_VISIBLE is
  // the caller's choice). Throws EWin32Error when the platform refuses.
  TControl(TForm* parent, const wchar_t* windowClass, DWORD style, DWORD exStyle);

  // Sets the window text from ANSI.
  void SetText(const char* text);
  // Called after the form changed the font of this control.
  virtual void FontChanged() {}
  // Called for the control's own WM_COMMAND notifications.
  virtual void Command(WORD /*notification*/) {}

 private:
  friend class TForm;
  RECT BoundsRect() const;
  // Remembers the current bounds and the parent's client size as the base
  // from which anchored edges follow a resize.
  void CaptureAnchorBase();
  void ApplyAnchors(int clientWidth, int clientHeight);
  // The form's window is gone and took this one with it.
  void Detach() { handle_.Release(); }

  TForm* parent_;
  UniqueWindow handle_;
  TAnchors anchors_ = akLeft | akTop;
  int tabOrder_ = -1;
  RECT anchorBounds_ = {0, 0, 0, 0};
  SIZE anchorClient_ = {0, 0};
};

#endif  // TALLYVAR_APP_FORMS_TCONTROL_H_
