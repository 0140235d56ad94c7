#include "win32/systemlibrary.h"

#include <gtest/gtest.h>

#include "win32/comcalls.h"

namespace {

TEST(SystemProcedure, FindsWhatTheDllExportsAndNothingElse) {
  const struct {
    const wchar_t* dll;
    const char* name;
    bool found;
  } cases[] = {
      {L"oleaut32.dll", "SysStringLen", true},
      {L"kernel32.dll", "GetTickCount", true},  // loaded already: the same module
      {L"oleaut32.dll", "NoSuchFunction", false},
      {L"no_such_library_here.dll", "SysStringLen", false},
  };
  for (const auto& c : cases) {
    const FARPROC address = SystemProcedure(c.dll, c.name);
    EXPECT_EQ(address != nullptr, c.found) << c.name;
    if (!c.found) continue;
    // Bound to the module the process now holds, at the loader's own address.
    HMODULE module = GetModuleHandleW(c.dll);
    ASSERT_NE(module, nullptr) << c.name;
    EXPECT_EQ(address, GetProcAddress(module, c.name)) << c.name;
  }
}

TEST(SystemProcedure, KeepsTheDllForTheAddressesHandedOut) {
  // A DLL this test does not import: the reference taken here is let go
  // below, so only the one SystemProcedure holds can keep it.
  HMODULE ours = LoadLibraryW(L"msimg32.dll");
  ASSERT_NE(ours, nullptr);
  ASSERT_NE(SystemProcedure(L"msimg32.dll", "GradientFill"), nullptr);
  FreeLibrary(ours);
  EXPECT_EQ(GetModuleHandleW(L"msimg32.dll"), ours);
}

TEST(ComCalls, ReachThePlatformFunctions) {
  GUID made = GUID();
  ASSERT_EQ(com::CoCreateGuid(&made), S_OK);
  LPOLESTR text = nullptr;
  ASSERT_EQ(com::StringFromCLSID(made, &text), S_OK);
  GUID read = GUID();
  EXPECT_EQ(com::IIDFromString(text, &read), S_OK);
  EXPECT_TRUE(IsEqualGUID(made, read));
  com::CoTaskMemFree(text);

  BSTR copy = com::SysAllocString(L"adapter");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(com::SysStringLen(copy), 7u);
  VARIANT number, converted;
  com::VariantInit(&number);
  com::VariantInit(&converted);
  V_VT(&number) = VT_BSTR;
  V_BSTR(&number) = com::SysAllocString(L"42");
  ASSERT_EQ(com::VariantChangeType(&converted, &number, 0, VT_UI4), S_OK);
  EXPECT_EQ(V_UI4(&converted), 42u);
  EXPECT_EQ(com::VariantClear(&number), S_OK);
  EXPECT_EQ(V_VT(&number), VT_EMPTY);
  com::SysFreeString(copy);
}

}  // namespace
