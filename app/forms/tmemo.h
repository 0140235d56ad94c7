// TMemo: a multi-line, word-wrapping edit control with no length limit.
// Lines->Add appends one line, Lines->AddLines several at once, Lines->Clear
// empties the memo.
#ifndef TALLYVAR_APP_FORMS_TMEMO_H_
#define TALLYVAR_APP_FORMS_TMEMO_H_

#include <initializer_list>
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
  // Appends each of `lines` as Add would, in one change of the text: the
  // control lays out, scrolls and notifies its parent once, not once per
  // line.
  void AddLines(std::initializer_list<const char*> lines);
  // Removes every line.
  void Clear();

 private:
  TMemo* memo_;
};

class TMemo : public TControl {
 public:
  explicit TMemo(TForm* parent);

  TMemoLines* const Lines;

 private:
  TMemoLines lines_;
};

#endif  // TALLYVAR_APP_FORMS_TMEMO_H_
