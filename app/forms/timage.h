// TImage: shows an icon from the program's resources at the image's size.
#ifndef TALLYVAR_APP_FORMS_TIMAGE_H_
#define TALLYVAR_APP_FORMS_TIMAGE_H_

#include "app/forms/handles.h"
#include "app/forms/tcontrol.h"

class TImage : public TControl {
 public:
  explicit TImage(TForm* parent);

  // Loads the icon resource `name` of the program at the image's current
  // width and height and shows it. Returns false (and shows nothing new) when
  // the program has no such icon.
  bool LoadIconResource(const wchar_t* name);
  HICON Icon() const { return icon_.Get(); }

 private:
  UniqueIcon icon_;
};

#endif  // TALLYVAR_APP_FORMS_TIMAGE_H_
