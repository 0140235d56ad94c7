#include "cli/keyoutput.h"

#include <nlohmann/json.hpp>

#include "cli/lineescape.h"

using tallyvar::container::Keys;

const char kJsonHelp[] =
    "In JSON each byte is the code point of the same number (Latin-1), and\n"
    "everything outside printable ASCII is written \\u00XX.\n";
const char kXmlHelp[] =
    "In the document each byte from 0x7F up is written &#xHH; (Latin-1).\n";

namespace {

// The UTF-8 text whose code points are the bytes' values.
std::string Latin1ToUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text += c;
    } else {
      text += static_cast<char>(0xC0 | (byte >> 6));
      text += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return text;
}

}  // namespace

void AppendKeyLine(std::string* out, std::string_view prefix, std::string_view name,
                   std::string_view value) {
  *out += prefix;
  *out += EscapeText(name, EscapeAs::kName);
  *out += '=';
  *out += EscapeText(value, EscapeAs::kValue);
  *out += '\n';
}

void AppendChangedKeyLine(std::string* out, std::string_view prefix, std::string_view name,
                          std::string_view before, std::string_view after) {
  *out += prefix;
  *out += EscapeText(name, EscapeAs::kName);
  *out += '=';
  *out += EscapeText(before, EscapeAs::kChangedValue);
  *out += " -> ";
  *out += EscapeText(after, EscapeAs::kChangedValue);
  *out += '\n';
}

void AppendKeyLines(std::string* out, const Keys& keys) {
  for (const auto& key : keys) AppendKeyLine(out, "", key.first, key.second);
}

std::string AsciiDocument(std::string_view printed) {
  std::string out;
  out.reserve(printed.size());
  for (const char c : printed) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x7F) {
      out += c;
    } else {
      out += "&#x";
      AppendHex(&out, byte);
      out += ';';
    }
  }
  return out;
}

std::string JsonString(std::string_view bytes) {
  // Printable ASCII only: ensure_ascii writes DEL and every code point above
  // it as \u00XX, as it does the controls.
  return nlohmann::json(Latin1ToUtf8(bytes)).dump(-1, ' ', true);
}

std::string JsonObject(const Keys& keys) {
  // Joined here rather than in a json object: its ordered map looks each new
  // name up among all earlier ones, and the names are unique already.
  std::string object = "{";
  for (const auto& key : keys) {
    if (object.size() > 1) object += ',';
    object += JsonString(key.first);
    object += ':';
    object += JsonString(key.second);
  }
  return object + "}";
}
