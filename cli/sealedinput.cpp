#include "cli/sealedinput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "collector/fingerprinttext.h"
#include "container/klicencefile.h"

namespace {

using tallyvar::collector::kNotOurs;
using tallyvar::collector::kUtf16LeBom;
using tallyvar::collector::kUtf8Bom;
using tallyvar::collector::NarrowUtf16;

bool StartsWith(const char* data, size_t size, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return size >= n && std::memcmp(data, prefix, n) == 0;
}

}  // namespace

InputStatus ReadBounded(std::istream& in, size_t limit, std::string* text) {
  text->clear();
  char chunk[64 * 1024];
  while (in) {
    in.read(chunk, sizeof chunk);
    const size_t got = static_cast<size_t>(in.gcount());
    if (text->size() + got > limit) {
      text->append(chunk, limit - text->size());
      return InputStatus::kTooLarge;
    }
    text->append(chunk, got);
  }
  return in.eof() && !in.bad() ? InputStatus::kRead : InputStatus::kFailed;
}

FileStatus ReadInputFile(const char* path, std::string* text, size_t limit) {
  errno = 0;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return errno == ENOENT ? FileStatus::kNoSuchFile : FileStatus::kUnreadable;
  text->clear();
  char chunk[64 * 1024];
  FileStatus status = FileStatus::kRead;
  for (;;) {
    const size_t got = std::fread(chunk, 1, sizeof chunk, file);
    if (text->size() + got > limit) {
      status = FileStatus::kTooLarge;
      break;
    }
    text->append(chunk, got);
    if (got < sizeof chunk) {
      if (std::ferror(file)) status = FileStatus::kUnreadable;
      break;
    }
  }
  std::fclose(file);
  return status;
}

int ContainerCodeOf(FileStatus status) {
  switch (status) {
    case FileStatus::kRead: return kLicenceSuccess;
    case FileStatus::kNoSuchFile: return kLicenceFileDoesNotExist;
    case FileStatus::kUnreadable:
    case FileStatus::kNotAFile: return kLicenceFileAccessDenied;
    case FileStatus::kTooLarge: return kLicenceCodecError;  // for a sealed text: longer than any
  }
  return kLicenceFileAccessDenied;
}

LineReader::LineReader(std::istream& in, size_t limit)
    : in_(in), limit_(limit), raw_(64 * 1024), buffer_(64 * 1024) {}

bool LineReader::Fill() {
  begin_ = end_ = 0;
  while (end_ == 0) {
    if (atEnd_) {
      if (carry_ >= 0) {  // an odd last byte of UTF-16
        buffer_[end_++] = kNotOurs;
        carry_ = -1;
      }
      return end_ > 0;
    }
    in_.read(raw_.data(), static_cast<std::streamsize>(raw_.size()));
    size_t got = static_cast<size_t>(in_.gcount());
    if (!in_) {
      atEnd_ = true;
      failed_ = in_.bad() || !in_.eof();
    }
    const char* data = raw_.data();
    if (!started_ && got > 0) {
      // The first read decides the form. A byte-order mark split across the
      // first two reads is not looked for: a stream's first read is a whole
      // block unless the stream is shorter.
      started_ = true;
      if (StartsWith(data, got, kUtf8Bom)) {
        data += 3;
        got -= 3;
      } else if (StartsWith(data, got, kUtf16LeBom)) {
        utf16_ = true;
        data += 2;
        got -= 2;
      }
    }
    if (!utf16_) {
      std::memcpy(buffer_.data(), data, got);
      end_ = got;
      continue;
    }
    end_ = NarrowUtf16(data, got, &carry_, buffer_.data());
  }
  return true;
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
