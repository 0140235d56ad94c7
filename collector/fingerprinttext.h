// The forms in which a fingerprint comes back from the people who copied it:
// the text encodings their editors save, the window's frame lines around
// the sealed text, and the words that tell a person why a text did not read.
// Every reader of a fingerprint (the command line, the C interface, the
// licence desk) decodes and unframes through these, so that all of them
// accept and refuse the same inputs, with the same words. Portable.
#ifndef TALLYVAR_COLLECTOR_FINGERPRINTTEXT_H_
#define TALLYVAR_COLLECTOR_FINGERPRINTTEXT_H_

#include <cstddef>
#include <string>

namespace tallyvar::collector {

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";
constexpr char kUtf16LeBom[] = "\xFF\xFE";
// What a UTF-16 code unit outside ASCII becomes: no sealed text holds it.
constexpr char kNotOurs = '?';

// Narrows size bytes of UTF-16LE into out, one byte per code unit; out has
// room for size / 2 + 1 bytes. *carry is the low byte of a unit that the
// bytes before left open (-1 for none), and receives the one these leave.
// Returns the bytes written.
size_t NarrowUtf16(const char* data, size_t size, int* carry, char* out);

}  // namespace tallyvar::collector

// The text encodings customers' editors save a sealed text in, turned into
// the bytes the reader judges: a UTF-8 byte-order mark at the start is
// dropped, and UTF-16LE with its byte-order mark (Windows Notepad's
// "Unicode") is narrowed to one byte per code unit. A sealed text, its
// markers and white space are ASCII, so a code unit above 0x7F becomes '?',
// which no sealed text holds; an odd last byte becomes '?' too. Anything
// else is left as it is.
void DecodeTextForm(std::string* text);

// The sealed text inside an input: surrounding white space is ignored, and
// the three lines "FINGERPRINT:[", text, "]" (as copied from the fingerprint
// window, any line breaks and white space around the text) give the text
// between them. Anything else is returned trimmed, for the reader to judge.
std::string ExtractSealedText(const std::string& input);

// True for a line that holds no sealed text of its own: empty or white space
// only, or one of the window's marker lines "FINGERPRINT:[" and "]".
bool IsSkippedLine(const std::string& line);

// Why an input did not read, for a person: that there was no sealed text at
// all, or the container's own words (exactly: scripts look for them) and then
// what a person can do about it. rc is the container's code (KLicenceCode).
std::string SealedReadFailure(const std::string& input, int rc);

#endif  // TALLYVAR_COLLECTOR_FINGERPRINTTEXT_H_
