#include "win32/registrykey.h"

#include <cstring>

KRegistryKey& KRegistryKey::operator=(KRegistryKey&& other) noexcept {
  if (this != &other) {
    Close();
    key_ = other.key_;
    other.key_ = nullptr;
  }
  return *this;
}

LONG KRegistryKey::Open(HKEY parent, const char* path, REGSAM access) {
  Close();
  HKEY key = nullptr;
  const LONG rc = RegOpenKeyExA(parent, path, 0, access, &key);
  if (rc == ERROR_SUCCESS) key_ = key;
  return rc;
}

LONG KRegistryKey::Create(HKEY parent, const char* path, REGSAM access) {
  Close();
  HKEY key = nullptr;
  const LONG rc = RegCreateKeyExA(parent, path, 0, nullptr, 0, access, nullptr, &key, nullptr);
  if (rc == ERROR_SUCCESS) key_ = key;
  return rc;
}

void KRegistryKey::Close() {
  if (key_) RegCloseKey(key_);
  key_ = nullptr;
}

LONG KRegistryKey::EnumSubkey(DWORD index, char* name, DWORD capacity) const {
  if (!key_) return ERROR_INVALID_HANDLE;
  DWORD length = capacity;
  return RegEnumKeyExA(key_, index, name, &length, nullptr, nullptr, nullptr, nullptr);
}

LONG KRegistryKey::QueryValue(const char* name, char* buffer, DWORD capacity, DWORD* size) const {
  if (!buffer || capacity <= kRegistryGuardBytes) return ERROR_INVALID_PARAMETER;
  std::memset(buffer, 0, capacity);
  if (!key_) return ERROR_INVALID_HANDLE;
  DWORD length = capacity - kRegistryGuardBytes;
  const LONG rc = RegQueryValueExA(key_, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &length);
  if (rc != ERROR_SUCCESS) {
    std::memset(buffer, 0, capacity);  // ERROR_MORE_DATA may leave a partial copy
    return rc;
  }
  if (size) *size = length;
  return rc;
}

LONG KRegistryKey::QueryDword(const char* name, DWORD* value) const {
  if (!key_) return ERROR_INVALID_HANDLE;
  DWORD data = 0;
  DWORD length = sizeof data;
  const LONG rc = RegQueryValueExA(key_, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &length);
  if (rc == ERROR_SUCCESS && value) *value = data;
  return rc;
}
