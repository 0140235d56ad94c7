#include "win32/systemlibrary.h"

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

FARPROC SystemProcedure(const wchar_t* dll, const char* name) {
  // Each request takes a reference that is never given back: that is what
  // keeps the DLL, and the addresses handed out, for the process's life.
  // The system folder only, never the program's folder or the current one. A
  // Windows 7 without the loader update refuses the flag as an invalid
  // parameter; the DLLs asked for here are known DLLs, which the loader takes
  // from the system folder anyway.
  HMODULE module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) module = LoadLibraryW(dll);
  return module != nullptr ? GetProcAddress(module, name) : nullptr;
}
