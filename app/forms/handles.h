// Move-only owners of the window, font and icon handles the forms layer
// creates, built on the shared handle owner.
#ifndef TALLYVAR_APP_FORMS_HANDLES_H_
#define TALLYVAR_APP_FORMS_HANDLES_H_

#include <windows.h>

#include "win32/uniquehandle.h"

struct DestroyWindowCloser {
  void operator()(HWND window) const { DestroyWindow(window); }
};
struct DeleteFontCloser {
  void operator()(HFONT font) const { DeleteObject(font); }
};
struct DestroyIconCloser {
  void operator()(HICON icon) const { DestroyIcon(icon); }
};

using UniqueWindow = UniqueHandle<HWND, DestroyWindowCloser>;
using UniqueFont = UniqueHandle<HFONT, DeleteFontCloser>;
using UniqueIcon = UniqueHandle<HICON, DestroyIconCloser>;

#endif  // TALLYVAR_APP_FORMS_HANDLES_H_
