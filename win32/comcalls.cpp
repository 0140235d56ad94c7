#include "win32/comcalls.h"

#include "win32/systemlibrary.h"

namespace com {
namespace {

// Each function's address is looked up once, at its first call.
template <typename Function>
Function* Ole32(const char* name) {
  return SystemFunction<Function>(L"ole32.dll", name);
}

template <typename Function>
Function* OleAut32(const char* name) {
  return SystemFunction<Function>(L"oleaut32.dll", name);
}

}  // namespace

HRESULT CoCreateGuid(GUID* guid) {
  static const auto call = Ole32<decltype(::CoCreateGuid)>("CoCreateGuid");
  return call != nullptr ? call(guid) : kComLibraryMissing;
}

HRESULT StringFromCLSID(REFCLSID id, LPOLESTR* text) {
  static const auto call = Ole32<decltype(::StringFromCLSID)>("StringFromCLSID");
  return call != nullptr ? call(id, text) : kComLibraryMissing;
}

HRESULT IIDFromString(LPCOLESTR text, IID* id) {
  static const auto call = Ole32<decltype(::IIDFromString)>("IIDFromString");
  return call != nullptr ? call(text, id) : kComLibraryMissing;
}

void CoTaskMemFree(void* memory) {
  static const auto call = Ole32<decltype(::CoTaskMemFree)>("CoTaskMemFree");
  if (call != nullptr) call(memory);
}

HRESULT CoInitialize(void* reserved) {
  static const auto call = Ole32<decltype(::CoInitialize)>("CoInitialize");
  return call != nullptr ? call(reserved) : kComLibraryMissing;
}

HRESULT CoInitializeSecurity(PSECURITY_DESCRIPTOR descriptor, LONG services, SOLE_AUTHENTICATION_SERVICE* authn,
                             void* reserved1, DWORD authnLevel, DWORD impLevel, void* authList, DWORD capabilities,
                             void* reserved3) {
  static const auto call = Ole32<decltype(::CoInitializeSecurity)>("CoInitializeSecurity");
  return call != nullptr
             ? call(descriptor, services, authn, reserved1, authnLevel, impLevel, authList, capabilities, reserved3)
             : kComLibraryMissing;
}

void CoUninitialize() {
  static const auto call = Ole32<decltype(::CoUninitialize)>("CoUninitialize");
  if (call != nullptr) call();
}

HRESULT CoCreateInstance(REFCLSID id, IUnknown* outer, DWORD context, REFIID iid, void** object) {
  static const auto call = Ole32<decltype(::CoCreateInstance)>("CoCreateInstance");
  if (call != nullptr) return call(id, outer, context, iid, object);
  *object = nullptr;
  return kComLibraryMissing;
}

HRESULT CoSetProxyBlanket(IUnknown* proxy, DWORD authnService, DWORD authzService, OLECHAR* principal,
                          DWORD authnLevel, DWORD impLevel, RPC_AUTH_IDENTITY_HANDLE authInfo, DWORD capabilities) {
  static const auto call = Ole32<decltype(::CoSetProxyBlanket)>("CoSetProxyBlanket");
  return call != nullptr
             ? call(proxy, authnService, authzService, principal, authnLevel, impLevel, authInfo, capabilities)
             : kComLibraryMissing;
}

BSTR SysAllocString(const OLECHAR* text) {
  static const auto call = OleAut32<decltype(::SysAllocString)>("SysAllocString");
  return call != nullptr ? call(text) : nullptr;
}

void SysFreeString(BSTR text) {
  static const auto call = OleAut32<decltype(::SysFreeString)>("SysFreeString");
  if (call != nullptr) call(text);
}

UINT SysStringLen(BSTR text) {
  static const auto call = OleAut32<decltype(::SysStringLen)>("SysStringLen");
  return call != nullptr ? call(text) : 0;
}

void VariantInit(VARIANT* value) {
  static const auto call = OleAut32<decltype(::VariantInit)>("VariantInit");
  if (call != nullptr) call(value);
  else V_VT(value) = VT_EMPTY;  // all the platform's VariantInit does
}

HRESULT VariantClear(VARIANT* value) {
  static const auto call = OleAut32<decltype(::VariantClear)>("VariantClear");
  return call != nullptr ? call(value) : kComLibraryMissing;
}

HRESULT VariantCopy(VARIANT* target, VARIANT* source) {
  static const auto call = OleAut32<decltype(::VariantCopy)>("VariantCopy");
  return call != nullptr ? call(target, source) : kComLibraryMissing;
}

HRESULT VariantChangeType(VARIANT* target, VARIANT* source, USHORT flags, VARTYPE type) {
  static const auto call = OleAut32<decltype(::VariantChangeType)>("VariantChangeType");
  return call != nullptr ? call(target, source, flags, type) : kComLibraryMissing;
}

}  // namespace com
