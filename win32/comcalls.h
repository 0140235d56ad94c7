// The COM and OLE Automation calls of this code base, bound at first use
// (win32/systemlibrary.h): ole32.dll and oleaut32.dll are loaded when a GUID
// is made or read, or when the management adapter query runs, and never by
// a program's start.
//
// Each has the platform function's name and signature. When its DLL cannot be
// loaded, a call that returns an HRESULT returns kComLibraryMissing, one that
// allocates returns null, SysStringLen returns 0, VariantInit still empties
// the value, and one that releases does nothing (nothing can have been
// allocated). Callers therefore take the same path as for any other failure
// of the call, with the same texts.
#ifndef TALLYVAR_WIN32_COMCALLS_H_
#define TALLYVAR_WIN32_COMCALLS_H_

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

namespace com {

// HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND).
const HRESULT kComLibraryMissing = static_cast<HRESULT>(0x8007007E);

// ole32.dll
HRESULT CoCreateGuid(GUID* guid);
HRESULT StringFromCLSID(REFCLSID id, LPOLESTR* text);
HRESULT IIDFromString(LPCOLESTR text, IID* id);
void CoTaskMemFree(void* memory);
HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeSecurity(PSECURITY_DESCRIPTOR descriptor, LONG services, SOLE_AUTHENTICATION_SERVICE* authn,
                             void* reserved1, DWORD authnLevel, DWORD impLevel, void* authList, DWORD capabilities,
                             void* reserved3);
void CoUninitialize();
HRESULT CoCreateInstance(REFCLSID id, IUnknown* outer, DWORD context, REFIID iid, void** object);
HRESULT CoSetProxyBlanket(IUnknown* proxy, DWORD authnService, DWORD authzService, OLECHAR* principal,
                          DWORD authnLevel, DWORD impLevel, RPC_AUTH_IDENTITY_HANDLE authInfo, DWORD capabilities);

// oleaut32.dll
BSTR SysAllocString(const OLECHAR* text);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
void VariantInit(VARIANT* value);
HRESULT VariantClear(VARIANT* value);
HRESULT VariantCopy(VARIANT* target, VARIANT* source);
HRESULT VariantChangeType(VARIANT* target, VARIANT* source, USHORT flags, VARTYPE type);

}  // namespace com

#endif  // TALLYVAR_WIN32_COMCALLS_H_
