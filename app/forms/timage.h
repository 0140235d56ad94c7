// TImage: shows an icon from the program's resources at the image's size.
// The icon follows the image's size: when the bounds change (the form is
// scaled to another DPI), the icon is loaded again at the new size, so an
// icon file that holds that size is shown as drawn, not stretched.
#ifndef TALLYVAR_APP_FORMS_TIMAGE_H_
#define TALLYVAR_APP_FORMS_TIMAGE_H_

#include <string>

#include "app/forms/handles.h"
#include "app/forms/tcontrol.h"

class TImage : public TControl {
 public:
  explicit TImage(TForm* parent);

  // Loads the icon resource `name` (a named resource) of the program at the
  // image's current width and height and shows it. Returns false (and shows
  // nothing new) when the program has no such icon.
  bool LoadIconResource(const wchar_t* name);
  HICON Icon() const { return icon_.Get(); }

  void SetBounds(int left, int top, int width, int height) override;

 private:
  UniqueIcon icon_;
  std::wstring iconName_;
};

#endif  // TALLYVAR_APP_FORMS_TIMAGE_H_
