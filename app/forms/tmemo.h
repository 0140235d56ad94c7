// TMemo: a multi-line, word-wrapping edit control with no length limit.
// Lines->Add appends one line, Lines->Clear empties the memo; BeginUpdate and
// EndUpdate bracket several changes that should be drawn once.
#ifndef TALLYVAR_APP_FORMS_TMEMO_H_
#define TALLYVAR_APP_FORMS_TMEMO_H_

#include <string>

#include "app/forms/tcontrol.h"

class TMemo;

class TMemoLines {
 public:
  explicit TMemoLines(TMemo* memo) : memo_(memo) {}
  // Appends `line` (ANSI) as a line of its own, ended by CR LF. When the
  // text does not end with a line break (the user typed after the last
  // line), one is put before the new line.
  void Add(const char* line);
  // Removes every line.
  void Clear();
  // Between BeginUpdate and the matching EndUpdate the memo is not redrawn:
  // each Add would otherwise lay out and paint the whole text again. Calls
  // nest; the last EndUpdate redraws once.
  void BeginUpdate();
  void EndUpdate();

 private:
  TMemo* memo_;
  int updates_ = 0;
  bool suspended_ = false;  // redrawing was turned off by the outer BeginUpdate
};

class TMemo : public TControl {
 public:
  explicit TMemo(TForm* parent);

  TMemoLines* const Lines;

 private:
  TMemoLines lines_;
};

#endif  // TALLYVAR_APP_FORMS_TMEMO_H_
