#include "cli/sealedinput.h"

#include <cstring>
#include <string_view>

#include "collector/fingerprintframe.h"

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// [*begin, *end) without white space at either end.
void Trim(const char** begin, const char** end) {
  while (*begin < *end && IsSpace(**begin)) ++*begin;
  while (*end > *begin && IsSpace((*end)[-1])) --*end;
}

}  // namespace

bool ReadBounded(std::istream& in, std::string* text) {
  text->clear();
  char chunk[64 * 1024];
  while (in) {
    in.read(chunk, sizeof chunk);
    const size_t got = static_cast<size_t>(in.gcount());
    if (text->size() + got > kMaxInputBytes) {
      text->append(chunk, kMaxInputBytes - text->size());
      return false;
    }
    text->append(chunk, got);
  }
  return in.eof() && !in.bad();
}

std::string ExtractSealedText(const std::string& input) {
  const char* begin = input.data();
  const char* end = begin + input.size();
  Trim(&begin, &end);
  const size_t openingLength = sizeof kFingerprintOpening - 1;
  if (static_cast<size_t>(end - begin) > openingLength &&
      std::memcmp(begin, kFingerprintOpening, openingLength) == 0 && end[-1] == kFingerprintClosing[0]) {
    begin += openingLength;
    --end;
    Trim(&begin, &end);
  }
  return std::string(begin, end);
}

bool IsSkippedLine(const std::string& line) {
  const char* begin = line.data();
  const char* end = begin + line.size();
  Trim(&begin, &end);
  const std::string_view text(begin, static_cast<size_t>(end - begin));
  return text.empty() || text == kFingerprintOpening || text == kFingerprintClosing;
}

LineReader::LineReader(std::istream& in, size_t limit)
    : in_(in), limit_(limit), buffer_(64 * 1024) {}

bool LineReader::Fill() {
  if (atEnd_) return false;
  in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  begin_ = 0;
  end_ = static_cast<size_t>(in_.gcount());
  if (!in_) {
    atEnd_ = true;
    failed_ = in_.bad() || !in_.eof();
  }
  return end_ > 0;
}

bool LineReader::Next(std::string* line, bool* tooLong) {
  line->clear();
  *tooLong = false;
  bool any = false;
  for (;;) {
    if (begin_ == end_ && !Fill()) return any;
    any = true;
    const char* start = buffer_.data() + begin_;
    const char* newline = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
    const size_t taken = newline != nullptr ? static_cast<size_t>(newline - start) : end_ - begin_;
    if (!*tooLong) {
      if (line->size() + taken > limit_) {
        *tooLong = true;
        line->clear();
        line->shrink_to_fit();
      } else {
        line->append(start, taken);
      }
    }
    begin_ += taken;
    if (newline != nullptr) {
      ++begin_;
      return true;
    }
  }
}
