// The customer's page: the form, and the form with the answer above it. Every
// value shown is escaped for HTML; the page holds no script of its own (the
// script is an asset, and only improves the page: it works without it).
#ifndef TALLYVAR_DESK_PAGE_H_
#define TALLYVAR_DESK_PAGE_H_

#include <string>

#include "desk/activation.h"
#include "desk/answers.h"

struct FormState {
  enum Outcome { kEmpty, kActivated, kRefused, kRateLimited } outcome = kEmpty;
  std::string fingerprint;  // as given: shown again after a refusal
  Activation activation;
  std::string message;  // kRateLimited
};

// text with & < > " ' as entities, and every byte that is not printable
// ASCII or UTF-8 text... as the replacement character: nothing given can
// become markup, and invalid UTF-8 never reaches the browser.
std::string HtmlEscape(const std::string& text);

std::string FormPage(const FormState& state);
// A page of one sentence (errors), with a way back to the form.
std::string NoticePage(const std::string& sentence);

DeskAnswer HtmlAnswer(int status, std::string html);

#endif  // TALLYVAR_DESK_PAGE_H_
