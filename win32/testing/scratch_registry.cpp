#include "win32/testing/scratch_registry.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<int> g_sequence{0};

}  // namespace

ScratchHklm::ScratchHklm() {
  char name[96];
  std::snprintf(name, sizeof name, "Software\\TallyvarTests\\%lu-%d", GetCurrentProcessId(), g_sequence++);
  scratchPath_ = name;
  RegDeleteTreeA(HKEY_CURRENT_USER, scratchPath_.c_str());  // a leftover of a crashed run
  if (scratch_.Create(HKEY_CURRENT_USER, scratchPath_.c_str(), KEY_ALL_ACCESS) != ERROR_SUCCESS) return;
  ok_ = RegOverridePredefKey(HKEY_LOCAL_MACHINE, scratch_.Get()) == ERROR_SUCCESS;
}

ScratchHklm::~ScratchHklm() {
  RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
  scratch_.Close();
  RegDeleteTreeA(HKEY_CURRENT_USER, scratchPath_.c_str());
}

bool ScratchHklm::CreateKey(const std::string& path) {
  KRegistryKey key;
  return scratch_.IsOpen() && key.Create(scratch_.Get(), path.c_str(), KEY_ALL_ACCESS) == ERROR_SUCCESS;
}

bool ScratchHklm::SetRaw(const std::string& path, const char* name, DWORD type, const void* data, DWORD size) {
  KRegistryKey key;
  if (!scratch_.IsOpen() || key.Create(scratch_.Get(), path.c_str(), KEY_ALL_ACCESS) != ERROR_SUCCESS) return false;
  return RegSetValueExA(key.Get(), name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}

bool ScratchHklm::SetString(const std::string& path, const char* name, const std::string& value) {
  return SetRaw(path, name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
}

bool ScratchHklm::SetExpandString(const std::string& path, const char* name, const std::string& value) {
  return SetRaw(path, name, REG_EXPAND_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
}

bool ScratchHklm::SetMultiString(const std::string& path, const char* name, const std::vector<std::string>& values) {
  std::string block;
  for (const std::string& v : values) block.append(v).push_back('\0');
  block.push_back('\0');
  return SetRaw(path, name, REG_MULTI_SZ, block.data(), static_cast<DWORD>(block.size()));
}

bool ScratchHklm::SetDword(const std::string& path, const char* name, DWORD value) {
  return SetRaw(path, name, REG_DWORD, &value, sizeof value);
}

bool ScratchHklm::SetBinary(const std::string& path, const char* name, const void* data, DWORD size) {
  return SetRaw(path, name, REG_BINARY, data, size);
}

bool ScratchHklm::DeleteValue(const std::string& path, const char* name) {
  return scratch_.IsOpen() && RegDeleteKeyValueA(scratch_.Get(), path.c_str(), name) == ERROR_SUCCESS;
}

bool ScratchHklm::DeleteKey(const std::string& path) {
  // Given a subkey, RegDeleteTree removes the subkey itself along with its tree.
  return scratch_.IsOpen() && RegDeleteTreeA(scratch_.Get(), path.c_str()) == ERROR_SUCCESS;
}

bool ScratchHklm::Read(const std::string& path, const char* name, DWORD* type, std::vector<unsigned char>* data) const {
  KRegistryKey key;
  if (!scratch_.IsOpen() || key.Open(scratch_.Get(), path.c_str(), KEY_READ) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  if (RegQueryValueExA(key.Get(), name, nullptr, type, nullptr, &size) != ERROR_SUCCESS) return false;
  data->assign(size, 0);
  return RegQueryValueExA(key.Get(), name, nullptr, type, data->data(), &size) == ERROR_SUCCESS &&
         (data->resize(size), true);
}

std::string ScratchHklm::ReadString(const std::string& path, const char* name) const {
  DWORD type = 0;
  std::vector<unsigned char> data;
  if (!Read(path, name, &type, &data) || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::string();
  std::string text(data.begin(), data.end());
  return text.substr(0, text.find('\0'));
}

std::vector<std::string> ScratchHklm::ReadMultiString(const std::string& path, const char* name) const {
  DWORD type = 0;
  std::vector<unsigned char> data;
  std::vector<std::string> out;
  if (!Read(path, name, &type, &data) || type != REG_MULTI_SZ) return out;
  std::string block(data.begin(), data.end());
  for (size_t start = 0; start < block.size();) {
    const size_t end = block.find('\0', start);
    if (end == start || end == std::string::npos) break;
    out.push_back(block.substr(start, end - start));
    start = end + 1;
  }
  return out;
}
