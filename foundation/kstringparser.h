// KStringParser: cuts a text into non-empty tokens at a one-character
// separator. Tokens are taken exactly as they stand (no trimming); a leading,
// trailing or doubled separator yields no empty token. An optional pair of
// quote characters protects separators inside a quoted stretch; both are off
// after construction and the quotes stay part of their token.
//
// The parser owns its text copy, the token list and every token text. The
// list that Parse returns is valid until the next Parse or the parser's end;
// callers only walk it.
#ifndef TALLYVAR_FOUNDATION_KSTRINGPARSER_H_
#define TALLYVAR_FOUNDATION_KSTRINGPARSER_H_

#include "foundation/kidoublelist.h"

class KStringParser {
 public:
  explicit KStringParser(const char* text);
  virtual ~KStringParser();
  KStringParser(const KStringParser&) = delete;
  KStringParser& operator=(const KStringParser&) = delete;

  // Replaces the text for later parses; null is allowed.
  void SetText(const char* text);
  // Appends text[start .. end - 1] as a token when 0 <= start < end <= the
  // text's length; any other range (and a call before the first Parse) adds
  // nothing.
  void AddToken(int start, int end);
  // The token list (the same object on every call), or null for a null or
  // empty text, in which case an earlier list is left as it was.
  KIDoubleList<char>* Parse(char separator);

 private:
  // AddToken for the ranges Parse cuts, which lie inside the text.
  void AppendToken(int start, int end);

  char* text_ = nullptr;
  KIDoubleList<char>* tokens_ = nullptr;
  char openQuote_ = 0;
  char closeQuote_ = 0;
};

#endif  // TALLYVAR_FOUNDATION_KSTRINGPARSER_H_
