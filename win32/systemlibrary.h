// A function of one of the platform's own DLLs, bound when it is first asked
// for instead of when the program starts. A program that needs a DLL on some
// paths only does not pay for loading it (and the DLLs it imports) before
// its first window; a DLL that cannot be loaded makes the calls that need it
// fail, while the rest of the program runs.
#ifndef TALLYVAR_WIN32_SYSTEMLIBRARY_H_
#define TALLYVAR_WIN32_SYSTEMLIBRARY_H_

#include <windows.h>

// The address of `name` in `dll`, a DLL of the system folder, which is
// loaded on the first request. Once loaded, the DLL stays for the rest of the
// process, so that an address handed out stays valid. Null when the DLL
// cannot be loaded or does not export `name`.
FARPROC SystemProcedure(const wchar_t* dll, const char* name);

// SystemProcedure typed as the platform's declaration of the function:
// SystemFunction<decltype(::CoCreateGuid)>(L"ole32.dll", "CoCreateGuid").
// decltype names the declaration without calling it, so no import of the DLL
// reaches the program.
template <typename Function>
Function* SystemFunction(const wchar_t* dll, const char* name) {
  return reinterpret_cast<Function*>(reinterpret_cast<void*>(SystemProcedure(dll, name)));
}

#endif  // TALLYVAR_WIN32_SYSTEMLIBRARY_H_
