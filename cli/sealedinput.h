// Input handling shared by the subcommands: bounded reading of a stream, and
// the text forms in which a sealed text arrives.
#ifndef TALLYVAR_CLI_SEALEDINPUT_H_
#define TALLYVAR_CLI_SEALEDINPUT_H_

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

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

// True for a line that holds no sealed text of its own: empty or white space
// only, or one of the window's marker lines "FINGERPRINT:[" and "]".
bool IsSkippedLine(const std::string& line);

// Splits a stream into lines, reading it in large blocks; a line holds at
// most limit bytes, so a stream of any length is read in bounded memory.
class LineReader {
 public:
  LineReader(std::istream& in, size_t limit);

  // The next line, without its '\n': true with *line, or with *line empty and
  // *tooLong when the line held more than limit bytes (they are skipped);
  // false at the end of the input.
  bool Next(std::string* line, bool* tooLong);

  // Whether reading stopped at a read error rather than the end.
  bool Failed() const { return failed_; }

 private:
  bool Fill();

  std::istream& in_;
  const size_t limit_;
  std::vector<char> buffer_;
  size_t begin_ = 0, end_ = 0;
  bool atEnd_ = false, failed_ = false;
};

#endif  // TALLYVAR_CLI_SEALEDINPUT_H_
