// KString: an owned, NUL-terminated string of 8-bit characters with no
// code-page handling.
//
// State: a buffer (may be null), its capacity in bytes including the
// terminator, and the length. Capacity 0 is the "empty state": Length() is 0
// and CStr() is "" (never null) whatever the other fields hold.
//
// Sizing: construction, assignment, insertion and Mid allocate exactly
// length + 1 bytes; the appending operations, when the array is too small,
// allocate twice (new length + 1) bytes; Append(char) writes in place while
// there is room. Composite operators (+=, +) and the *Ref chaining forms call
// the primary operations virtually, so a derived class that overrides a
// primary operation changes them too.
//
// Out-of-range positions never touch memory outside the array: character
// access yields a spare character, searches yield -1, Insert/Delete/Replace
// yield false with the text unchanged, Mid yields an empty string.
#ifndef TALLYVAR_FOUNDATION_KSTRING_H_
#define TALLYVAR_FOUNDATION_KSTRING_H_

#include <cstdarg>

#ifdef _WIN32
struct HINSTANCE__;  // the Win32 module handle type, without <windows.h>
#endif

class KString {
 public:
  KString();
  KString(const char* text);  // NOLINT: implicit on purpose, texts convert freely
  // The first min(count, strlen(text)) characters; null or count <= 0: empty state.
  KString(const char* text, int count);
  KString(const KString& other);
  explicit KString(int value);
  // printf "%.*g" with `digits` significant digits.
  KString(double value, int digits);
  KString& operator=(const KString& other);

  // Releases the array: empty state.
  virtual void Clear();
  virtual void Append(const KString& other);
  virtual void Append(char c);
  // Buffer size estimate for Format. It can fall short (a %d is allowed 7
  // characters, a %f 12); Format never relies on it alone.
  virtual int FormatLength(const char* format, va_list args);
  // Shrinks the array to exactly length + 1 bytes.
  virtual void Compact();
  virtual ~KString();

  // A new heap copy owned by the caller.
  virtual KString* Clone() const;
  virtual const char* CStr() const;
  virtual int Length() const;
  // Null clears. Assigning from this string's own characters is safe.
  virtual void Assign(const char* text);
  virtual void Assign(const KString& other);

  virtual KString& operator+=(const char* text);
  virtual KString& operator+=(char c);
  virtual KString& operator+=(int value);
  virtual KString& operator+=(double value);
  virtual KString& operator+=(const KString& other);
  virtual KString operator+(const char* text) const;
  virtual KString operator+(int value) const;
  virtual KString operator+(double value) const;
  virtual KString operator+(const KString& other) const;

  // An empty-state side equals exactly the texts of length 0 (and null).
  virtual bool operator==(const KString& other) const;
  virtual bool operator==(const char* text) const;
  virtual bool operator!=(const KString& other) const;
  virtual bool operator!=(const char* text) const;
  // Unsigned byte order; false whenever either side is in the empty state.
  virtual bool operator<(const KString& other) const;
  virtual bool operator>(const KString& other) const;
  virtual bool operator<=(const KString& other) const;
  virtual bool operator>=(const KString& other) const;

  // The character at index, or a spare static character when index is out of
  // range. The spare belongs to this operation (At has its own).
  virtual char& operator[](unsigned index);
  // The raw buffer; null when none.
  virtual char* Buffer();
  virtual bool IsEmpty() const;
  virtual char& At(unsigned index);

  // Position of c, or -1. Reverse scans from start toward position 0.
  virtual int FindChar(char c, bool reverse) const;
  virtual int FindChar(char c, int start, bool reverse) const;
  // Position of the first occurrence of text at or after start, or -1.
  virtual int Find(const char* text) const;
  virtual int Find(const char* text, int start) const;

  // Clear(), then (size != 0) a fresh array of size bytes holding "".
  virtual void Allocate(int size);
  virtual void Append(const char* text, int count);
  virtual void Append(const char* text);
  // False (text unchanged) for null text or pos outside [0, Length()].
  virtual bool Insert(const char* text, int pos);
  // False for pos outside [0, Length()), count < 0 or no text; a count
  // reaching past the end truncates at pos.
  virtual bool Delete(int pos, int count);
  virtual bool Replace(int pos, int count, const char* text);
  // Replaces every occurrence of find; the search resumes behind each
  // inserted text, so replacements are never searched again. Returns the count.
  virtual int ReplaceAll(const char* find, const char* repl);
  virtual int ToUpper();
  virtual int ToLower();
  virtual long ToInt() const;
  virtual double ToDouble() const;

  // Blank: ' ', or with spacesOnly false any byte that is <= 32 as a signed
  // 8-bit value (control characters and 0x80..0xFF). Each returns how many
  // characters went.
  virtual int Trim(bool spacesOnly);
  virtual int TrimLeft(bool spacesOnly);
  virtual int TrimRight(bool spacesOnly);
  virtual int Strip(char c);
  virtual int StripLeft(char c);
  virtual int StripRight(char c);

  virtual KString Mid(int start, int count) const;
  // Reverses in place; returns the number of swaps (Length() / 2).
  virtual int Reverse();
  // A new array of Length() + 1 bytes owned by the caller (delete[]).
  virtual char* Duplicate() const;
  // printf-style formatting into this string; returns the new length.
  // A null format clears and returns 0.
  virtual int Format(const char* format, ...)
#if defined(__MINGW32__)
      __attribute__((format(gnu_printf, 2, 3)))  // MinGW's C99 stdio, as libstdc++ selects
#elif defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;
  // Copies at most maxSize - 1 characters of text; returns strlen(text).
  // Null text or maxSize 0: returns 0 and leaves the string unchanged.
  virtual int Assign(const char* text, unsigned maxSize);
#ifdef _WIN32
  // Loads string resource id of module, growing the buffer in 1024-byte steps
  // while the text fills it. False (empty state) when there is no such string.
  virtual bool LoadResourceString(HINSTANCE__* module, unsigned id);
#endif
  // True when every character is a digit, '-' or (unless integerOnly) '.'.
  // False without a buffer; true for "" held in a buffer.
  virtual bool IsNumeric(bool integerOnly) const;

  virtual KString& AppendRef(const char* text, int count);
  virtual KString& AppendTextRef(const char* text);
  virtual KString& InsertRef(const char* text, int pos);
  virtual KString& DeleteRef(int pos, int count);
  virtual KString& ReplaceRef(int pos, int count, const char* text);
  virtual KString& ReplaceAllRef(const char* find, const char* repl);
  virtual KString& ToUpperRef();
  virtual KString& ToLowerRef();
  virtual KString& TrimRef(bool spacesOnly);
  virtual KString& TrimLeftRef(bool spacesOnly);
  virtual KString& TrimRightRef(bool spacesOnly);
  virtual KString& StripRef(char c);
  virtual KString& StripLeftRef(char c);
  virtual KString& StripRightRef(char c);
  virtual KString& ReverseRef();

  // Bytes held, terminator included; 0 in the empty state. For tests and
  // callers that reason about growth.
  int Capacity() const { return capacity_; }

 private:
  // Replaces the array by an exact copy of count characters of text.
  void AssignExact(const char* text, int count);
  // Removes the leading or trailing run of characters for which is_match holds.
  template <typename Match>
  int RemoveLeading(Match is_match);
  template <typename Match>
  int RemoveTrailing(Match is_match);

  char* buffer_;
  int capacity_;
  int length_;
};

#endif  // TALLYVAR_FOUNDATION_KSTRING_H_
