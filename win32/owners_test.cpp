#include <objidl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "win32/comowners.h"
#include "win32/errortext.h"
#include "win32/registrykey.h"
#include "win32/uniquehandle.h"

namespace {

bool IsOpenHandle(HANDLE handle) {
  DWORD flags = 0;
  return GetHandleInformation(handle, &flags) != 0;
}

TEST(KernelHandle, NullAndInvalidValueBothMeanNoHandle) {
  for (HANDLE raw : {HANDLE(nullptr), INVALID_HANDLE_VALUE}) {
    KernelHandle handle(raw);
    EXPECT_FALSE(handle) << raw;
    EXPECT_EQ(nullptr, handle.Get()) << raw;
    handle.Reset(raw);
    EXPECT_FALSE(handle) << raw;
  }
  WIN32_FIND_DATAA found;
  FindHandle none(FindFirstFileA("Z:\\no\\such\\folder\\*", &found));
  EXPECT_FALSE(none);
}

TEST(KernelHandle, ClosesOnceWhoeverOwnsItLast) {
  const HANDLE first = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const HANDLE second = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(first && second);
  {
    KernelHandle owner(first);
    KernelHandle moved(std::move(owner));
    EXPECT_FALSE(owner);
    EXPECT_EQ(first, moved.Get());
    EXPECT_TRUE(IsOpenHandle(first));
    moved.Reset(second);  // closes the first, keeps the second
    EXPECT_FALSE(IsOpenHandle(first));
    EXPECT_TRUE(IsOpenHandle(second));
    KernelHandle kept(moved.Release());
    EXPECT_FALSE(moved);
  }
  EXPECT_FALSE(IsOpenHandle(second));
}

// A scratch key under HKEY_CURRENT_USER, deleted on every path.
class RegistryKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::snprintf(path_, sizeof path_, "Software\\TallyvarTests\\owners-%lu", GetCurrentProcessId());
    RegDeleteTreeA(HKEY_CURRENT_USER, path_);
  }
  void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, path_); }
  char path_[96];
};

TEST_F(RegistryKeyTest, QueryValueLeavesTwoNulsBehindWhateverTheValueHolds) {
  KRegistryKey key;
  ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, path_, KEY_ALL_ACCESS));
  // A multi-string stored without any terminator, and a value one byte
  // larger than the room a 16-byte buffer leaves for data.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key.Get(), "List", 0, REG_MULTI_SZ,
                                          reinterpret_cast<const BYTE*>("abcdef"), 6));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key.Get(), "Long", 0, REG_BINARY,
                                          reinterpret_cast<const BYTE*>("0123456789abcde"), 15));
  KRegistryKey reader;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, reader.Open(HKEY_CURRENT_USER, (std::string(path_) + "\\Missing").c_str(), KEY_READ));
  EXPECT_FALSE(reader.IsOpen());
  ASSERT_EQ(ERROR_SUCCESS, reader.Open(HKEY_CURRENT_USER, path_, KEY_READ));
  KRegistryKey moved(std::move(reader));
  EXPECT_FALSE(reader.IsOpen());

  char buffer[16];
  const char zeros[16] = {};
  std::memset(buffer, '#', sizeof buffer);
  DWORD size = 0;
  ASSERT_EQ(ERROR_SUCCESS, moved.QueryValue("List", buffer, sizeof buffer, &size));
  EXPECT_TRUE(size == 6 || size == 7) << size;  // the ANSI call may count a NUL of its own
  EXPECT_EQ(0, std::memcmp("abcdef", buffer, 6));
  EXPECT_EQ(0, std::memcmp(zeros, buffer + 6, 10)) << "the rest of the buffer must be cleared";

  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(ERROR_MORE_DATA, moved.QueryValue("Long", buffer, sizeof buffer));
  EXPECT_EQ(0, std::memcmp(zeros, buffer, 16)) << "a cut read must leave nothing behind";

  DWORD number = 7;
  EXPECT_EQ(ERROR_MORE_DATA, moved.QueryDword("Long", &number));
  EXPECT_EQ(7u, number);
}

// Reference count of `object` as the object itself reports it.
ULONG References(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

TEST(ComRef, ReleasesTheReferenceItHoldsOnce) {
  IStream* raw = nullptr;
  ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &raw));
  const ULONG base = References(raw);
  {
    raw->AddRef();
    ComRef<IStream> owner(raw);
    ComRef<IStream> moved(std::move(owner));
    EXPECT_FALSE(owner);
    EXPECT_EQ(base + 1, References(raw));
    ComRef<IUnknown> other;
    ASSERT_EQ(S_OK, moved->QueryInterface(IID_IUnknown, other.OutVoid()));
    EXPECT_EQ(base + 2, References(raw));
    other.Reset();
    EXPECT_EQ(base + 1, References(raw));
  }
  EXPECT_EQ(base, References(raw));
  raw->Release();
}

TEST(Variant, MovingLeavesTheSourceEmptyAndTheTextOnce) {
  Bstr text(L"adapter");
  ASSERT_NE(nullptr, text.Get());
  Bstr taken(std::move(text));
  EXPECT_EQ(nullptr, text.Get());

  Variant value;
  V_VT(value.Get()) = VT_BSTR;
  V_BSTR(value.Get()) = SysAllocString(taken.Get());
  Variant moved(std::move(value));
  EXPECT_EQ(VT_EMPTY, value.Type());
  ASSERT_EQ(VT_BSTR, moved.Type());
  EXPECT_STREQ(L"adapter", V_BSTR(moved.Get()));
  Variant assigned;
  assigned = std::move(moved);
  EXPECT_EQ(VT_EMPTY, moved.Type());
  EXPECT_STREQ(L"adapter", V_BSTR(assigned.Get()));
}

TEST(ErrorText, GivesTheSystemMessageOrSaysWhichCodeItHasNoneFor) {
  const std::string missing = Win32ErrorText(ERROR_FILE_NOT_FOUND);
  EXPECT_NE("error 2", missing);
  ASSERT_FALSE(missing.empty());
  EXPECT_EQ(std::string::npos, missing.find_first_of("\r\n"));
  EXPECT_NE('.', missing.back());
  EXPECT_EQ("error 805306367", Win32ErrorText(0x2FFFFFFF));

  // An HRESULT wrapping a Win32 code reads like that code at the least.
  const std::string wrapped = ComErrorText(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(wrapped.empty());
  EXPECT_EQ(std::string::npos, wrapped.find("HRESULT")) << wrapped;
  EXPECT_EQ("HRESULT 0x8FFF1234", ComErrorText(static_cast<long>(0x8FFF1234)));
}

}  // namespace
