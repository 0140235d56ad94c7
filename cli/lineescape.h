// The one way the command line prints a name or a value of a sealed text on a
// line of its own, and reads it back.
//
// A sealed text can be crafted by anyone, so what it holds must never be able
// to start a second line, move the cursor or pass for our own output. The
// escaping is reversible and byte-exact:
//   backslash            -> "\\"
//   bytes 0x00-0x1F, DEL (0x7F) and the C1 controls 0x80-0x9F
//                        -> "\xHH", two upper-case hex digits
//   '=' in a name        -> "\x3D", so the first '=' of a line ends the name
//   '>' in a changed value (diff's "old -> new")
//                        -> "\x3E", so that " -> " only separates the two
// Every other byte is printed as it is. An escaped text therefore holds no
// control character at all, and a name holds no '='.
#ifndef TALLYVAR_CLI_LINEESCAPE_H_
#define TALLYVAR_CLI_LINEESCAPE_H_

#include <string>
#include <string_view>

enum class EscapeAs { kName, kValue, kChangedValue };

// The escaped form of text.
std::string EscapeText(std::string_view text, EscapeAs as);

// Reverses EscapeText for either kind (a name's "\x3D" is an ordinary
// "\xHH"). False, with *text unspecified, when escaped holds a backslash not
// followed by '\' or by 'x' and two hex digits (either case).
bool UnescapeText(std::string_view escaped, std::string* text);

#endif  // TALLYVAR_CLI_LINEESCAPE_H_
