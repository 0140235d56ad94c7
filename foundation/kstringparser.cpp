#include "foundation/kstringparser.h"

#include <cstring>

KStringParser::KStringParser(const char* text) { SetText(text); }

KStringParser::~KStringParser() {
  delete[] text_;
  if (tokens_) {
    tokens_->DeleteAll();
    delete tokens_;
  }
}

void KStringParser::SetText(const char* text) {
  delete[] text_;
  text_ = nullptr;
  if (!text) return;
  const size_t size = std::strlen(text) + 1;
  text_ = new char[size];
  std::memcpy(text_, text, size);
}

void KStringParser::AddToken(int start, int end) {
  if (!text_ || start < 0 || end <= start || static_cast<size_t>(end) > std::strlen(text_)) return;
  AppendToken(start, end);
}

void KStringParser::AppendToken(int start, int end) {
  if (start == end || !tokens_) return;
  char* token = new char[end - start + 1];
  std::memcpy(token, text_ + start, static_cast<size_t>(end - start));
  token[end - start] = 0;
  tokens_->Add(token);
}

KIDoubleList<char>* KStringParser::Parse(char separator) {
  if (!text_ || !*text_) return nullptr;
  if (tokens_) tokens_->DeleteAll(); else tokens_ = new KIDoubleList<char>(false, nullptr);
  int start = 0;
  bool inside = false;
  int i = 0;
  for (; text_[i]; ++i) {
    const char c = text_[i];
    if (openQuote_ != 0 && c == openQuote_ && !inside) {
      inside = true;
    } else if (inside && closeQuote_ != 0 && c == closeQuote_) {
      inside = false;
    }
    if (static_cast<unsigned char>(c) == static_cast<unsigned char>(separator) && !inside) {
      AppendToken(start, i);
      start = i + 1;
    }
  }
  AppendToken(start, i);
  return tokens_;
}
