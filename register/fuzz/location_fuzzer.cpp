// A location as a vendor may give it (--db, TALLYVAR_REGISTER): whatever
// libpq's own parser reads a password from is a PostgreSQL location, and the
// location as messages name it never holds that password. The shown text
// stays within a bound of the input's size.
#include <libpq-fe.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "register/location.h"

namespace {

size_t Occurrences(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string location(reinterpret_cast<const char*>(data), size);
  if (location.find('\0') != std::string::npos) return 0;  // no C string holds it
  const std::string shown = ShownLocation(location);
  if (shown.size() > 3 * location.size() + 8) std::abort();
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(location.c_str(), &error);
  if (error != nullptr) PQfreemem(error);
  if (options == nullptr) return 0;
  for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
    if (option->val == nullptr || (std::strcmp(option->keyword, "password") != 0 &&
                                   std::strcmp(option->keyword, "sslpassword") != 0))
      continue;
    const std::string secret = option->val;
    // A password of a few bytes, or one that the text holds again elsewhere
    // (in a host's name, say), may be shown for what it also is.
    if (secret.size() < 4 || Occurrences(location, secret) > 1) continue;
    if (!IsPostgresLocation(location)) std::abort();
    if (shown.find(secret) != std::string::npos) std::abort();
  }
  PQconninfoFree(options);
  return 0;
}
