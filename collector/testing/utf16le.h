// Test kit: a text as Notepad saves it "Unicode" (UTF-16LE after a byte-order
// mark), for the tests of the readers that accept that form.
#ifndef TALLYVAR_COLLECTOR_TESTING_UTF16LE_H_
#define TALLYVAR_COLLECTOR_TESTING_UTF16LE_H_

#include <string>

// ascii as UTF-16LE after the byte-order mark FF FE.
inline std::string Utf16Le(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (const char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

#endif  // TALLYVAR_COLLECTOR_TESTING_UTF16LE_H_
