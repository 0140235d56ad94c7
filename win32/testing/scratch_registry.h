// ScratchHklm: for the life of the object, HKEY_LOCAL_MACHINE in this process
// is a fresh, empty key under HKEY_CURRENT_USER, so a test builds exactly the
// machine registry it needs (adapter keys, the PCI tree, DigitalProductId)
// against the real registry API. The scratch tree is deleted afterwards.
//
// Paths are relative to HKLM and use backslashes, e.g.
//   "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\{GUID}".
// Each setter creates missing keys and returns false on any registry error.
#ifndef TALLYVAR_WIN32_TESTING_SCRATCH_REGISTRY_H_
#define TALLYVAR_WIN32_TESTING_SCRATCH_REGISTRY_H_

#include <windows.h>

#include <string>
#include <vector>

#include "win32/registrykey.h"

class ScratchHklm {
 public:
  ScratchHklm();
  ~ScratchHklm();
  ScratchHklm(const ScratchHklm&) = delete;
  ScratchHklm& operator=(const ScratchHklm&) = delete;

  // True when HKLM is mapped onto the scratch key.
  bool ok() const { return ok_; }

  bool CreateKey(const std::string& path);
  bool SetString(const std::string& path, const char* name, const std::string& value);
  bool SetExpandString(const std::string& path, const char* name, const std::string& value);
  bool SetMultiString(const std::string& path, const char* name, const std::vector<std::string>& values);
  bool SetDword(const std::string& path, const char* name, DWORD value);
  bool SetBinary(const std::string& path, const char* name, const void* data, DWORD size);
  bool DeleteValue(const std::string& path, const char* name);
  bool DeleteKey(const std::string& path);

  // Reads back what code under test wrote. Missing value: false.
  bool Read(const std::string& path, const char* name, DWORD* type, std::vector<unsigned char>* data) const;
  // REG_SZ/REG_EXPAND_SZ text; REG_MULTI_SZ entries. Missing or other type: empty.
  std::string ReadString(const std::string& path, const char* name) const;
  std::vector<std::string> ReadMultiString(const std::string& path, const char* name) const;

 private:
  bool SetRaw(const std::string& path, const char* name, DWORD type, const void* data, DWORD size);

  std::string scratchPath_;  // under HKCU
  KRegistryKey scratch_;
  bool ok_ = false;
};

#endif  // TALLYVAR_WIN32_TESTING_SCRATCH_REGISTRY_H_
