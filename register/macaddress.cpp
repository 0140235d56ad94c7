#include "register/macaddress.h"

namespace {

constexpr size_t kDigits = 12;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char UpperHex(char c) {
  if (c >= '0' && c <= '9') return c;
  if (c >= 'a' && c <= 'f') return static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'F') return c;
  return '\0';
}

}  // namespace

bool ReadMacAddress(std::string_view typed, std::string* digits) {
  digits->clear();
  size_t begin = 0, end = typed.size();
  while (begin < end && IsSpace(typed[begin])) ++begin;
  while (end > begin && IsSpace(typed[end - 1])) --end;
  const std::string_view text = typed.substr(begin, end - begin);
  // The group size its length implies: bare, pairs or dotted fours.
  size_t group = 0;
  char separator = '\0';
  if (text.size() == kDigits) {
    group = kDigits;
  } else if (text.size() == kDigits + 5 && (text[2] == '-' || text[2] == ':')) {
    group = 2;
    separator = text[2];
  } else if (text.size() == kDigits + 2 && text[4] == '.') {
    group = 4;
    separator = '.';
  } else {
    return false;
  }
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((i + 1) % (group + 1) == 0) {
      if (text[i] != separator) return false;
      continue;
    }
    const char c = UpperHex(text[i]);
    if (c == '\0') return false;
    out += c;
  }
  if (out.size() != kDigits) return false;
  *digits = out;
  return true;
}

std::vector<std::string> MacAddressForms(const std::string& digits) {
  std::string dashes, colons;
  for (size_t i = 0; i < digits.size(); i += 2) {
    if (i > 0) {
      dashes += '-';
      colons += ':';
    }
    dashes += digits.substr(i, 2);
    colons += digits.substr(i, 2);
  }
  std::vector<std::string> forms = {digits, dashes, colons};
  for (size_t f = 0; f < 3; ++f) {
    std::string lower = forms[f];
    for (char& c : lower)
      if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    if (lower != forms[f]) forms.push_back(lower);
  }
  return forms;
}
