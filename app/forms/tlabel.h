// TLabel: static text that sizes itself to its caption in the current font
// (width and height of the text as drawn, never wrapped; an empty caption
// keeps the height of one line). "&" marks the following character as the
// accelerator, as in every static text.
#ifndef TALLYVAR_APP_FORMS_TLABEL_H_
#define TALLYVAR_APP_FORMS_TLABEL_H_

#include <string>

#include "app/forms/tcontrol.h"

class TLabel : public TControl {
 public:
  explicit TLabel(TForm* parent);

  std::string Caption() const { return Text(); }
  // Sets the text (ANSI) and resizes the label to it.
  void SetCaption(const char* caption);

  // Position only: the size follows the caption.
  void SetBounds(int left, int top, int width, int height) override;

 protected:
  void FontChanged() override { AdjustSize(); }

 private:
  void AdjustSize();
};

#endif  // TALLYVAR_APP_FORMS_TLABEL_H_
