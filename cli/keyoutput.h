// How the command line prints the keys of a sealed text. What a text holds is
// chosen by whoever sealed it, so no form lets it start a line, move the
// cursor or pass for the command's own output.
//
// Lines: "name=value", name and value escaped by cli/lineescape.h (a name
// never holds '=', no line holds a control character).
//
// JSON: names and values are byte strings; each byte becomes the code point
// of the same number (Latin-1: byte 0xE9 is U+00E9, so UTF-8 text shows as
// its bytes), and every code point outside printable ASCII is written
// \u00XX, so the JSON text is printable ASCII throughout.
//
// XML (read --xml): the document as sealed, each byte from 0x7F up written
// as the character reference of the same number (&#xHH;), so that it too is
// printable ASCII (the sealed document already writes 0x01-0x1F so).
//
// kJsonHelp and kXmlHelp state these rules for the help texts.
#ifndef TALLYVAR_CLI_KEYOUTPUT_H_
#define TALLYVAR_CLI_KEYOUTPUT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "cli/readsealed.h"

// Appends prefix, the escaped name, '=', the escaped value and a line break.
void AppendKeyLine(std::string* out, std::string_view prefix, std::string_view name,
                   std::string_view value);

// Appends prefix, the escaped name, '=', the old value, " -> ", the new value
// and a line break; '>' in either value is escaped, so that the line splits
// back into the two values in one way only.
void AppendChangedKeyLine(std::string* out, std::string_view prefix, std::string_view name,
                          std::string_view before, std::string_view after);

// Appends one "name=value" line per key, in order.
void AppendKeyLines(std::string* out, const tallyvar::container::Keys& keys);

extern const char kJsonHelp[];
extern const char kXmlHelp[];

// The printed document with every byte from 0x7F up as &#xHH;.
std::string AsciiDocument(std::string_view printed);

// The JSON string (quotes included) of a byte string.
std::string JsonString(std::string_view bytes);

// The JSON object {"name":"value",...} of keys in their order, on one line
// (no line break).
std::string JsonObject(const tallyvar::container::Keys& keys);

#endif  // TALLYVAR_CLI_KEYOUTPUT_H_
