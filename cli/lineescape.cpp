#include "cli/lineescape.h"

const char kEscapeHelp[] =
    "Each name and value takes one line and is printed in printable ASCII only:\n"
    "a backslash as \\\\, every other byte outside printable ASCII (controls, and\n"
    "all of UTF-8, so that no invisible or look-alike character can pass for\n"
    "another) as \\xHH with two hex digits, '=' in a name as \\x3D, and '>' in\n"
    "the values of a changed line as \\x3E, so that \" -> \" splits it one way\n"
    "only. 'tallyvar seal' reads these escapes back.\n";

namespace {

bool NeedsHex(unsigned char byte, EscapeAs as) {
  return byte < 0x20 || byte >= 0x7F || (as == EscapeAs::kName && byte == '=') ||
         (as == EscapeAs::kChangedValue && byte == '>');
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

void AppendHex(std::string* out, unsigned char byte) {
  static const char kHex[] = "0123456789ABCDEF";
  *out += kHex[byte >> 4];
  *out += kHex[byte & 0xF];
}

std::string Quoted(std::string_view text) { return "'" + EscapeText(text, EscapeAs::kMessage) + "'"; }

std::string EscapeText(std::string_view text, EscapeAs as) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\' && as != EscapeAs::kMessage) {
      out += "\\\\";
    } else if (NeedsHex(byte, as)) {
      out += "\\x";
      AppendHex(&out, byte);
    } else {
      out += c;
    }
  }
  return out;
}

bool UnescapeText(std::string_view escaped, std::string* text) {
  text->clear();
  text->reserve(escaped.size());
  for (size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] != '\\') {
      *text += escaped[i];
      continue;
    }
    if (i + 1 < escaped.size() && escaped[i + 1] == '\\') {
      *text += '\\';
      i += 1;
      continue;
    }
    if (i + 3 >= escaped.size() || escaped[i + 1] != 'x') return false;
    const int high = HexDigit(escaped[i + 2]), low = HexDigit(escaped[i + 3]);
    if (high < 0 || low < 0) return false;
    *text += static_cast<char>(high * 16 + low);
    i += 3;
  }
  return true;
}
