// Reading the register's rows (register/database.h gives every value as
// text, NULL as none): whole numbers, and texts kept in the stored form.
#ifndef TALLYVAR_REGISTER_ROWVALUES_H_
#define TALLYVAR_REGISTER_ROWVALUES_H_

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "register/schema.h"
#include "register/storedtext.h"

// A whole-number column (0 for NULL).
inline int64_t RowNumber(const std::optional<std::string>& text) {
  return text ? std::strtoll(text->c_str(), nullptr, 10) : 0;
}
inline std::optional<int64_t> RowOptionalNumber(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return RowNumber(text);
}

// The bytes of a column that holds a stored form ("" for NULL). Throws
// RegisterUnusable for a text the register never wrote.
inline std::string RowStoredText(const std::optional<std::string>& stored) {
  std::string bytes;
  if (stored && !ReadStoredText(*stored, &bytes)) throw RegisterUnusable("holds a text the register did not write");
  return bytes;
}

#endif  // TALLYVAR_REGISTER_ROWVALUES_H_
