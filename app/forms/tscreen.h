// TScreen: the process-wide screen cursor. While it is not crDefault, every
// form shows it instead of the cursor its controls would choose; setting it
// takes effect at once, without waiting for the mouse to move.
#ifndef TALLYVAR_APP_FORMS_TSCREEN_H_
#define TALLYVAR_APP_FORMS_TSCREEN_H_

#include <windows.h>

enum TCursor : int {
  crDefault = 0,     // each window's own cursor
  crHourGlass = -11  // the busy cursor (IDC_WAIT)
};

class TScreen {
 public:
  int Cursor() const { return cursor_; }
  // Any value other than crHourGlass shows the arrow while it is set.
  void SetCursor(int cursor);
  // The cursor that windows show while Cursor() is not crDefault.
  HCURSOR CursorHandle() const;

 private:
  int cursor_ = crDefault;
};

extern TScreen* Screen;

#endif  // TALLYVAR_APP_FORMS_TSCREEN_H_
