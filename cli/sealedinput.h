// Input handling shared by the subcommands: bounded reading of a stream or a
// file, and line by line; the text encodings and forms a sealed text
// arrives in are collector/fingerprinttext.h's. cli/readsealed.h builds the
// one reading path on these.
#ifndef TALLYVAR_CLI_SEALEDINPUT_H_
#define TALLYVAR_CLI_SEALEDINPUT_H_

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

// DecodeTextForm, ExtractSealedText, IsSkippedLine: the text forms.
#include "collector/fingerprinttext.h"

// Largest input a subcommand reads as sealed text (standard input or a
// file). The longest sealed text the container produces, from a wrapped text
// of KLicenceFile::kMaxWrappedLength bytes in an uncompressed mode, has about
// 8/5 of that many characters; 64 MiB leaves room for any of them.
const size_t kMaxInputBytes = size_t{64} << 20;

enum class InputStatus { kRead, kTooLarge, kFailed };

// Reads all of in into *text, at most limit bytes: kTooLarge as soon as in
// holds more (*text then holds the first limit bytes, and no more is read),
// kFailed when a read fails (not the end of the input).
InputStatus ReadBounded(std::istream& in, size_t limit, std::string* text);

// How reading a whole file went. kTooLarge is the caller's to name: a sealed
// text longer than any, a key file longer than a key.
// kNotAFile: a folder, a pipe, a device (cli/plainfile.h only).
enum class FileStatus { kRead, kNoSuchFile, kUnreadable, kTooLarge, kNotAFile };

// Reads a whole file of at most limit bytes.
FileStatus ReadInputFile(const char* path, std::string* text, size_t limit = kMaxInputBytes);

// The container's code for a file that could not be read (kNoSuchFile,
// kUnreadable), whose text (LicenceCodeText) the messages show.
int ContainerCodeOf(FileStatus status);

// Splits a stream into lines, reading it in large blocks; a line holds at
// most limit bytes, so a stream of any length is read in bounded memory. The
// stream's text form is decoded as DecodeTextForm does.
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
  std::vector<char> raw_;     // as read
  std::vector<char> buffer_;  // decoded
  size_t begin_ = 0, end_ = 0;
  bool started_ = false, utf16_ = false;
  int carry_ = -1;  // UTF-16: the low byte of a unit split between reads
  bool atEnd_ = false, failed_ = false;
};

#endif  // TALLYVAR_CLI_SEALEDINPUT_H_
