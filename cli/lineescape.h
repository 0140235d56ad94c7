// The one way the command line prints a name or a value of a sealed text on a
// line of its own, and reads it back.
//
// A sealed text can be crafted by anyone, so what it holds must never be able
// to start a second line, move the cursor or pass for our own output, nor
// look like another value: invisible characters (U+00A0, U+00AD, U+FEFF) and
// letters of other scripts that look like ASCII ones would make a spoofed
// value print exactly as the real one. So only printable ASCII is printed as
// it is. The escaping is reversible and byte-exact:
//   backslash            -> "\\"
//   every byte outside printable ASCII (0x00-0x1F, 0x7F-0xFF)
//                        -> "\xHH", two upper-case hex digits
//   '=' in a name        -> "\x3D", so the first '=' of a line ends the name
//   '>' in a changed value (diff's and match's "old -> new")
//                        -> "\x3E", so that " -> " only separates the two
// An escaped text therefore is printable ASCII, and a name holds no '='.
#ifndef TALLYVAR_CLI_LINEESCAPE_H_
#define TALLYVAR_CLI_LINEESCAPE_H_

#include <string>
#include <string_view>

// kMessage: an outside text quoted in a message (a file name, an unknown
// option): escaped as a value except that a backslash stays as it is, so
// that a Windows path reads as typed. Not reversible, and not for output.
enum class EscapeAs { kName, kValue, kChangedValue, kMessage };

// The rules above as the help texts state them (read, seal, diff, match).
extern const char kEscapeHelp[];

// Appends the two upper-case hex digits of byte.
void AppendHex(std::string* out, unsigned char byte);

// The escaped form of text.
std::string EscapeText(std::string_view text, EscapeAs as);

// An outside text quoted in a message: "'" + EscapeText(text, kMessage) +
// "'", so that it can neither add a line nor reach the terminal. Every value
// a message echoes goes through this.
std::string Quoted(std::string_view text);

// Reverses EscapeText for either kind (a name's "\x3D" is an ordinary
// "\xHH"). False, with *text unspecified, when escaped holds a backslash not
// followed by '\' or by 'x' and two hex digits (either case).
bool UnescapeText(std::string_view escaped, std::string* text);

#endif  // TALLYVAR_CLI_LINEESCAPE_H_
