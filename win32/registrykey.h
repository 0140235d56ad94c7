// KRegistryKey: owns one open registry key and closes it on every path.
// Move-only. All calls are the ANSI forms.
//
// QueryValue is the one way the registry readers fill a fixed buffer:
// it clears the whole buffer and keeps two bytes back, so whatever the value
// holds (a REG_SZ where a list was expected, a multi-string stored without its
// terminators, a leftover of an earlier read) the data is always followed by
// two NULs. A text or multi-string walk over the buffer therefore ends inside
// it and sees only the value's own entries.
#ifndef TALLYVAR_WIN32_REGISTRYKEY_H_
#define TALLYVAR_WIN32_REGISTRYKEY_H_

#include <windows.h>

class KRegistryKey {
 public:
  KRegistryKey() = default;
  ~KRegistryKey() { Close(); }
  KRegistryKey(KRegistryKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }
  KRegistryKey& operator=(KRegistryKey&& other) noexcept;
  KRegistryKey(const KRegistryKey&) = delete;
  KRegistryKey& operator=(const KRegistryKey&) = delete;

  // Opens parent\path with the given access, closing any key held before.
  // Returns the platform's code (ERROR_SUCCESS on success).
  LONG Open(HKEY parent, const char* path, REGSAM access);
  // Opens parent\path, creating it and any missing key on the way, with the
  // given access, closing any key held before. Returns the platform's code.
  LONG Create(HKEY parent, const char* path, REGSAM access);
  void Close();
  bool IsOpen() const { return key_ != nullptr; }
  HKEY Get() const { return key_; }

  // Name of subkey `index` into name[0 .. capacity - 1], terminated.
  // ERROR_NO_MORE_ITEMS past the last one.
  LONG EnumSubkey(DWORD index, char* name, DWORD capacity) const;

  // Reads value `name` into buffer, which holds `capacity` bytes, of which
  // at most capacity - 2 receive data (see above); capacity must be at least
  // 3. The buffer is cleared first, so a failed read leaves it all zero.
  // Returns the platform's code; a value larger than capacity - 2 bytes gives
  // ERROR_MORE_DATA. *size (optional) receives the data size on success.
  LONG QueryValue(const char* name, char* buffer, DWORD capacity, DWORD* size = nullptr) const;
  // A REG_DWORD (or any 4-byte value). ERROR_MORE_DATA for a larger one.
  LONG QueryDword(const char* name, DWORD* value) const;

 private:
  HKEY key_ = nullptr;
};

// Bytes kept back by QueryValue behind the data: the NUL of a text and the
// closing NUL of a multi-string.
constexpr DWORD kRegistryGuardBytes = 2;

#endif  // TALLYVAR_WIN32_REGISTRYKEY_H_
