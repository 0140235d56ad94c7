// TButton: a push button that raises OnClick when pressed (by mouse, by
// keyboard, or by a BM_CLICK from elsewhere).
#ifndef TALLYVAR_APP_FORMS_TBUTTON_H_
#define TALLYVAR_APP_FORMS_TBUTTON_H_

#include <string>

#include "app/forms/tcontrol.h"

class TButton : public TControl {
 public:
  explicit TButton(TForm* parent);

  std::string Caption() const { return Text(); }
  void SetCaption(const char* caption) { SetText(caption); }

  TNotifyEvent OnClick;

 protected:
  void Command(WORD notification) override;
};

#endif  // TALLYVAR_APP_FORMS_TBUTTON_H_
