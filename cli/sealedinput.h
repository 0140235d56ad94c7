// Input handling shared by the subcommands: bounded reading of a stream, and
// the text forms in which a sealed text arrives.
#ifndef TALLYVAR_CLI_SEALEDINPUT_H_
#define TALLYVAR_CLI_SEALEDINPUT_H_

#include <cstddef>
#include <istream>
#include <string>

// Largest input a subcommand reads (standard input or a file). The longest
// sealed text the container produces, from a wrapped text of
// KLicenceFile::kMaxWrappedLength bytes in an uncompressed mode, has about
// 8/5 of that many characters; 64 MiB leaves room for any of them.
const size_t kMaxInputBytes = size_t{64} << 20;

// Reads all of in into *text. False when in holds more than kMaxInputBytes
// (*text then holds the first kMaxInputBytes) or a read fails.
bool ReadBounded(std::istream& in, std::string* text);

// The sealed text inside an input: surrounding white space is ignored, and
// the three lines "FINGERPRINT:[", text, "]" (as copied from the fingerprint
// window, any line breaks and white space around the text) give the text
// between them. Anything else is returned trimmed, for the reader to judge.
std::string ExtractSealedText(const std::string& input);

#endif  // TALLYVAR_CLI_SEALEDINPUT_H_
