#include "foundation/kstring.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

const char kEmptyText[] = "";

int TextLength(const char* text) { return static_cast<int>(std::strlen(text)); }

// Whether text lies in array[0 .. size - 1]: an edit moves those characters
// or releases the array, so such a text is copied first.
bool PointsInto(const char* text, const char* array, int size) {
  if (!text || !array || size <= 0) return false;
  const std::less_equal<const char*> le;
  return le(array, text) && !le(array + size, text);
}

bool IsBlank(char c, bool spacesOnly) {
  if (c == ' ') return true;
  return !spacesOnly && static_cast<signed char>(c) <= 32;
}

}  // namespace

KString::KString() : buffer_(nullptr), capacity_(0), length_(0) {}

KString::KString(const char* text) : KString() {
  if (text) AssignExact(text, TextLength(text));
}

KString::KString(const char* text, int count) : KString() {
  if (!text || count <= 0) return;
  const char* end = static_cast<const char*>(std::memchr(text, 0, static_cast<size_t>(count)));
  AssignExact(text, end ? static_cast<int>(end - text) : count);
}

KString::KString(const KString& other) : KString() {
  if (other.capacity_ != 0) AssignExact(other.buffer_, other.length_);
}

KString::KString(int value) : KString() {
  char text[16];  // "-2147483648" is 11 characters
  std::snprintf(text, sizeof text, "%d", value);
  AssignExact(text, TextLength(text));
}

KString::KString(double value, int digits) : KString() { Format("%.*g", digits, value); }

KString& KString::operator=(const KString& other) {
  if (this != &other) Assign(other);
  return *this;
}

void KString::AssignExact(const char* text, int count) {
  char* fresh = new char[count + 1];
  std::memcpy(fresh, text, static_cast<size_t>(count));
  fresh[count] = 0;
  delete[] buffer_;  // only after the copy: text may point into it
  buffer_ = fresh;
  capacity_ = count + 1;
  length_ = count;
}

void KString::Clear() {
  delete[] buffer_;
  buffer_ = nullptr;
  capacity_ = 0;
  length_ = 0;
}

void KString::Append(const KString& other) { Append(other.CStr()); }

void KString::Append(char c) {
  if (buffer_ && capacity_ > 0 && length_ < capacity_ - 1) {
    buffer_[length_++] = c;
    buffer_[length_] = 0;
    return;
  }
  const char text[2] = {c, 0};
  Append(text);
}

// Only the conversions listed in the estimate rules are understood; a length
// modifier such as "ll" or "z" is not, so the estimate may then be wrong, but
// Format measures the real length too and never trusts the estimate alone.
// Counting runs in 64 bits (ten width digits alone exceed 32) and the result
// stops at INT_MAX.
int KString::FormatLength(const char* format, va_list args) {
  if (!format) return 0;
  va_list ap;
  va_copy(ap, args);
  int64_t total = 0;
  const char* p = format;
  while ((p = std::strchr(p, '%')) != nullptr) {
    const char* start = p++;
    int64_t width = 0, precision = 0;
    int altForm = 0;
    bool inPrecision = false;
    bool hasPrecision = false;  // a '.' was seen: %s reads at most `precision` characters
    bool prefixed = false;
    for (;;) {
      char c = *p;
      if (c == 0) break;  // a lone '%' at the end
      if (c == '%') {
        total += 1;
        ++p;
        break;
      }
      if (c == '-' || c == '0') { ++p; continue; }
      if (c == '+' || c == ' ') { total += 1; ++p; continue; }
      if (c == '#') { altForm = 2; ++p; continue; }
      if (c == '.') { inPrecision = true; hasPrecision = true; ++p; continue; }
      if (c == '*') {
        int v = va_arg(ap, int);
        if (inPrecision) {
          precision = v;
          inPrecision = false;
          hasPrecision = v >= 0;  // a negative precision counts as none
        } else {
          width = v;
        }
        ++p;
        continue;
      }
      if (c >= '1' && c <= '9') {
        int64_t v = 0;
        for (int i = 0; i < 10 && *p >= '0' && *p <= '9'; ++i) v = v * 10 + (*p++ - '0');
        if (inPrecision) { precision = v; inPrecision = false; } else { width = v; }
        continue;
      }
      if ((c == 'h' || c == 'l') && p[1] != 0) {
        prefixed = true;
        c = *++p;
      }
      int64_t allowance;
      switch (c) {
        case 'c': case 'C':
          allowance = std::max<int64_t>(width, 1);
          (void)va_arg(ap, int);
          break;
        case 'd': case 'i': case 'u':
          allowance = std::max<int64_t>(width, prefixed && p[-1] == 'h' ? 5 : 7);
          (void)va_arg(ap, int);
          break;
        case 'f': case 'F': case 'e': case 'E':
          allowance = width + precision > 12 ? width + precision : 12;
          (void)va_arg(ap, double);
          break;
        case 'g': case 'G': case 'a': case 'A':
          allowance = std::max<int64_t>(width, 8);
          (void)va_arg(ap, double);
          break;
        case 'x': case 'X':
          allowance = std::max<int64_t>(width, altForm + 8);
          (void)va_arg(ap, int);
          break;
        case 'p':
          allowance = std::max<int64_t>(width, altForm + 8);
          (void)va_arg(ap, void*);
          break;
        case 's': case 'S': {
          // With a precision the text need not be terminated: never look
          // past the characters the conversion may print.
          const char* s = va_arg(ap, const char*);
          int64_t length = 0;
          if (s && hasPrecision) {
            while (length < precision && s[length] != 0) ++length;
          } else if (s) {
            length = static_cast<int64_t>(std::strlen(s));
          }
          allowance = s ? std::max<int64_t>(width, length + 1) : 1;
          break;
        }
        default:
          allowance = std::max<int64_t>(width, 8);
          (void)va_arg(ap, int);
          break;
      }
      total += allowance;
      ++p;
      break;
    }
    // The conversion's own text; an h/l-prefixed conversion's final character is not counted.
    int64_t own = p - start;
    if (prefixed) own -= 1;
    total -= own;
  }
  va_end(ap);
  return static_cast<int>(std::min<int64_t>(total + TextLength(format) + 1, INT_MAX));
}

void KString::Compact() {
  if (!buffer_) return;
  char* copy = Duplicate();
  delete[] buffer_;
  buffer_ = copy;
  length_ = TextLength(copy);
  capacity_ = length_ + 1;
}

KString::~KString() { Clear(); }

KString* KString::Clone() const { return new KString(*this); }

const char* KString::CStr() const { return capacity_ != 0 && buffer_ ? buffer_ : kEmptyText; }

int KString::Length() const { return capacity_ != 0 ? length_ : 0; }

void KString::Assign(const char* text) {
  if (!text) {
    Clear();
    return;
  }
  AssignExact(text, TextLength(text));
}

void KString::Assign(const KString& other) {
  if (other.Length() == 0) {
    Clear();
    return;
  }
  AssignExact(other.CStr(), other.Length());
}

KString& KString::operator+=(const char* text) {
  Append(text);
  return *this;
}
KString& KString::operator+=(char c) {
  Append(c);
  return *this;
}
KString& KString::operator+=(int value) {
  Append(KString(value));
  return *this;
}
KString& KString::operator+=(double value) {
  Append(KString(value, 15));
  return *this;
}
KString& KString::operator+=(const KString& other) {
  Append(other);
  return *this;
}

KString KString::operator+(const char* text) const {
  KString result(*this);
  result.Append(text);
  return result;
}
KString KString::operator+(int value) const {
  KString result(*this);
  result.Append(KString(value));
  return result;
}
KString KString::operator+(double value) const {
  KString result(*this);
  result.Append(KString(value, 15));
  return result;
}
KString KString::operator+(const KString& other) const {
  KString result(*this);
  result.Append(other);
  return result;
}

bool KString::operator==(const KString& other) const {
  if (capacity_ == 0 || other.capacity_ == 0) return Length() == 0 && other.Length() == 0;
  return length_ == other.length_ && std::memcmp(buffer_, other.buffer_, static_cast<size_t>(length_)) == 0;
}

bool KString::operator==(const char* text) const {
  if (capacity_ == 0 || !text || !*text) return Length() == 0 && (!text || !*text);
  return std::strcmp(buffer_, text) == 0;
}

bool KString::operator!=(const KString& other) const { return !(*this == other); }
bool KString::operator!=(const char* text) const { return !(*this == text); }

bool KString::operator<(const KString& other) const {
  if (capacity_ == 0 || other.capacity_ == 0) return false;
  return std::strcmp(buffer_, other.buffer_) < 0;  // strcmp compares bytes as unsigned
}
bool KString::operator>(const KString& other) const {
  if (capacity_ == 0 || other.capacity_ == 0) return false;
  return std::strcmp(buffer_, other.buffer_) > 0;
}
bool KString::operator<=(const KString& other) const { return !(*this > other); }
bool KString::operator>=(const KString& other) const { return !(*this < other); }

char& KString::operator[](unsigned index) {
  static char spare = 0;
  if (index < static_cast<unsigned>(Length())) return buffer_[index];
  spare = 0;
  return spare;
}

char* KString::Buffer() { return buffer_; }

bool KString::IsEmpty() const { return Length() == 0; }

char& KString::At(unsigned index) {
  static char spare = 0;
  if (index < static_cast<unsigned>(Length())) return buffer_[index];
  spare = 0;
  return spare;
}

int KString::FindChar(char c, bool reverse) const {
  return FindChar(c, reverse && Length() > 0 ? Length() - 1 : 0, reverse);
}

int KString::FindChar(char c, int start, bool reverse) const {
  if (static_cast<unsigned>(start) >= static_cast<unsigned>(Length())) return -1;
  if (reverse) {
    for (int i = start; i >= 0; --i)
      if (buffer_[i] == c) return i;
    return -1;
  }
  for (int i = start; i < length_; ++i)
    if (buffer_[i] == c) return i;
  return -1;
}

int KString::Find(const char* text) const { return Find(text, 0); }

int KString::Find(const char* text, int start) const {
  if (static_cast<unsigned>(start) >= static_cast<unsigned>(Length()) || !text) return -1;
  const char* hit = std::strstr(buffer_ + start, text);
  return hit ? static_cast<int>(hit - buffer_) : -1;
}

void KString::Allocate(int size) {
  Clear();
  if (size <= 0) return;
  buffer_ = new char[size];
  buffer_[0] = 0;
  capacity_ = size;
  length_ = 0;
}

void KString::Append(const char* text, int count) {
  if (!text || count <= 0) return;
  const char* end = static_cast<const char*>(std::memchr(text, 0, static_cast<size_t>(count)));
  const int n = end ? static_cast<int>(end - text) : count;
  if (n == 0) return;
  const int oldLength = Length();
  const int newLength = oldLength + n;
  if (capacity_ < newLength + 1) {
    const int size = (newLength + 1) * 2;
    char* fresh = new char[size];
    if (buffer_ && capacity_ != 0) std::memcpy(fresh, buffer_, static_cast<size_t>(oldLength));
    std::memcpy(fresh + oldLength, text, static_cast<size_t>(n));
    delete[] buffer_;  // after the copy: text may point into it
    buffer_ = fresh;
    capacity_ = size;
  } else {
    std::memmove(buffer_ + oldLength, text, static_cast<size_t>(n));
  }
  length_ = newLength;
  buffer_[newLength] = 0;
}

void KString::Append(const char* text) {
  if (text) Append(text, TextLength(text));
}

bool KString::Insert(const char* text, int pos) {
  if (!text || pos < 0 || pos > Length()) return false;
  if (pos == Length()) {
    Append(text);
    return true;
  }
  const int n = TextLength(text);
  const int newLength = length_ + n;
  char* fresh = new char[newLength + 1];
  std::memcpy(fresh, buffer_, static_cast<size_t>(pos));
  std::memcpy(fresh + pos, text, static_cast<size_t>(n));
  std::memcpy(fresh + pos + n, buffer_ + pos, static_cast<size_t>(length_ - pos));
  fresh[newLength] = 0;
  delete[] buffer_;
  buffer_ = fresh;
  capacity_ = newLength + 1;
  length_ = newLength;
  return true;
}

bool KString::Delete(int pos, int count) {
  if (pos < 0 || count < 0 || pos >= Length() || !buffer_) return false;
  if (count < length_ - pos) {
    std::memmove(buffer_ + pos, buffer_ + pos + count, static_cast<size_t>(length_ - pos - count));
    length_ -= count;
  } else {
    length_ = pos;
  }
  buffer_[length_] = 0;
  return true;
}

bool KString::Replace(int pos, int count, const char* text) {
  if (PointsInto(text, buffer_, capacity_)) {
    const std::string kept(text);
    return Delete(pos, count) && Insert(kept.c_str(), pos);
  }
  return Delete(pos, count) && Insert(text, pos);
}

int KString::ReplaceAll(const char* find, const char* repl) {
  if (!find || !repl || !*find) return 0;
  if (PointsInto(find, buffer_, capacity_) || PointsInto(repl, buffer_, capacity_)) {
    const std::string keptFind(find), keptRepl(repl);
    return ReplaceAll(keptFind.c_str(), keptRepl.c_str());
  }
  const int findLength = TextLength(find);
  const int replLength = TextLength(repl);
  int start = 0, count = 0;
  for (;;) {
    const int pos = Find(find, start);
    if (pos < 0 || !Delete(pos, findLength) || !Insert(repl, pos)) break;
    ++count;
    start = pos + replLength;
  }
  return count;
}

int KString::ToUpper() {
  int changed = 0;
  for (int i = 0; i < Length(); ++i)
    if (buffer_[i] >= 'a' && buffer_[i] <= 'z') buffer_[i] -= 'a' - 'A', ++changed;
  return changed;
}

int KString::ToLower() {
  int changed = 0;
  for (int i = 0; i < Length(); ++i)
    if (buffer_[i] >= 'A' && buffer_[i] <= 'Z') buffer_[i] += 'a' - 'A', ++changed;
  return changed;
}

long KString::ToInt() const { return Length() == 0 ? 0 : std::atol(buffer_); }

double KString::ToDouble() const { return Length() == 0 ? 0 : std::strtod(buffer_, nullptr); }

template <typename Match>
int KString::RemoveLeading(Match is_match) {
  if (capacity_ == 0 || !buffer_) return 0;
  int n = 0;
  while (n < length_ && is_match(buffer_[n])) ++n;
  if (n > 0) {
    std::memmove(buffer_, buffer_ + n, static_cast<size_t>(length_ - n + 1));
    length_ -= n;
  }
  return n;
}

template <typename Match>
int KString::RemoveTrailing(Match is_match) {
  if (capacity_ == 0 || !buffer_) return 0;
  int n = 0;
  while (n < length_ && is_match(buffer_[length_ - 1 - n])) ++n;
  length_ -= n;
  buffer_[length_] = 0;
  return n;
}

int KString::Trim(bool spacesOnly) { return TrimLeft(spacesOnly) + TrimRight(spacesOnly); }
int KString::TrimLeft(bool spacesOnly) {
  return RemoveLeading([spacesOnly](char c) { return IsBlank(c, spacesOnly); });
}
int KString::TrimRight(bool spacesOnly) {
  return RemoveTrailing([spacesOnly](char c) { return IsBlank(c, spacesOnly); });
}
int KString::Strip(char c) { return StripLeft(c) + StripRight(c); }
int KString::StripLeft(char c) {
  return RemoveLeading([c](char x) { return x == c; });
}
int KString::StripRight(char c) {
  return RemoveTrailing([c](char x) { return x == c; });
}

KString KString::Mid(int start, int count) const {
  if (start < 0 || start >= Length() || !buffer_) return KString();
  return KString(buffer_ + start, count);
}

int KString::Reverse() {
  const int n = Length();
  for (int i = 0; i < n / 2; ++i) std::swap(buffer_[i], buffer_[n - 1 - i]);
  return n / 2;
}

char* KString::Duplicate() const {
  const int n = Length();
  char* copy = new char[n + 1];
  std::memcpy(copy, CStr(), static_cast<size_t>(n) + 1);
  return copy;
}

int KString::Format(const char* format, ...) {
  if (!format) {
    Clear();
    return 0;
  }
  va_list args;
  va_start(args, format);
  int size = FormatLength(format, args);
  // The estimate can fall short (an int may need 11 characters, a double
  // hundreds); measure with a bounded call and take the larger size.
  va_list measure;
  va_copy(measure, args);
  const int needed = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (needed < 0) {
    va_end(args);
    Clear();
    return 0;
  }
  size = std::max(size, needed + 1);
  // Formatted aside first: an argument may point into the array that
  // Allocate releases.
  std::unique_ptr<char[]> text(new char[size]);
  const int written = std::vsnprintf(text.get(), static_cast<size_t>(size), format, args);
  va_end(args);
  Allocate(size);
  length_ = std::max(0, std::min(written, size - 1));
  std::memcpy(buffer_, text.get(), static_cast<size_t>(length_));
  buffer_[length_] = 0;
  return length_;
}

int KString::Assign(const char* text, unsigned maxSize) {
  if (!text || maxSize == 0) return 0;
  const size_t full = std::strlen(text);
  const int n = static_cast<int>(std::min<size_t>(full + 1, maxSize));
  const KString kept(text, n - 1);  // text may lie in the array Allocate releases
  Allocate(n);
  std::memcpy(buffer_, kept.CStr(), static_cast<size_t>(n - 1));
  buffer_[n - 1] = 0;
  length_ = n - 1;
  return static_cast<int>(full);
}

#ifdef _WIN32
bool KString::LoadResourceString(HINSTANCE__* module, unsigned id) {
  Clear();
  int count = 0;
  for (int chunk = 1024;; chunk += 1024) {
    Allocate(chunk);
    count = LoadStringA(module, id, buffer_, chunk);
    if (count != chunk - 1) break;
  }
  if (count <= 0) {
    Clear();
    return false;
  }
  length_ = count;
  Compact();
  return true;
}
#endif

bool KString::IsNumeric(bool integerOnly) const {
  if (!buffer_ || capacity_ == 0) return false;
  for (int i = 0; i < length_; ++i) {
    const char c = buffer_[i];
    if (!((c >= '0' && c <= '9') || c == '-' || (!integerOnly && c == '.'))) return false;
  }
  return true;
}

KString& KString::AppendRef(const char* text, int count) { Append(text, count); return *this; }
KString& KString::AppendTextRef(const char* text) { Append(text); return *this; }
KString& KString::InsertRef(const char* text, int pos) { Insert(text, pos); return *this; }
KString& KString::DeleteRef(int pos, int count) { Delete(pos, count); return *this; }
KString& KString::ReplaceRef(int pos, int count, const char* text) { Replace(pos, count, text); return *this; }
KString& KString::ReplaceAllRef(const char* find, const char* repl) { ReplaceAll(find, repl); return *this; }
KString& KString::ToUpperRef() { ToUpper(); return *this; }
KString& KString::ToLowerRef() { ToLower(); return *this; }
KString& KString::TrimRef(bool spacesOnly) { Trim(spacesOnly); return *this; }
KString& KString::TrimLeftRef(bool spacesOnly) { TrimLeft(spacesOnly); return *this; }
KString& KString::TrimRightRef(bool spacesOnly) { TrimRight(spacesOnly); return *this; }
KString& KString::StripRef(char c) { Strip(c); return *this; }
KString& KString::StripLeftRef(char c) { StripLeft(c); return *this; }
KString& KString::StripRightRef(char c) { StripRight(c); return *this; }
KString& KString::ReverseRef() { Reverse(); return *this; }
