#include "collector/kguid.h"

#include <objbase.h>
#include <string.h>
#include <windows.h>

#include "win32/comcalls.h"
#include "win32/comowners.h"

namespace {

// UTF-16 room for a text handed to the parser: the braced form needs 38
// characters and its terminator; anything past 47 is no GUID text.
const int kWideChars = 48;

}  // namespace

KGuid::KGuid() : value_(), text_() {}

bool KGuid::Generate() {
  GUID fresh;
  if (com::CoCreateGuid(&fresh) != S_OK) return false;
  value_ = fresh;
  return true;
}

bool KGuid::FromString(const char* text) {
  if (!text || !*text) return false;
  wchar_t wide[kWideChars];
  // -1: the terminator is converted too and counted in the result.
  const int chars = MultiByteToWideChar(CP_ACP, 0, text, -1, wide, kWideChars);
  if (chars <= 0) return false;  // includes a text that does not fit
  wide[chars - 1] = L'\0';
  // The GUID text parser, not the class-id one: CLSIDFromString also takes
  // class names registered on the machine (even braced ones) and answers
  // with the identifier the registry holds for them, so a text that is no
  // GUID would pass for one.
  if (com::IIDFromString(wide, &value_) != S_OK) {
    value_ = GUID();
    return false;
  }
  return true;
}

void KGuid::Set(unsigned long data1, unsigned short data2, unsigned short data3, const unsigned char* data4) {
  value_.Data1 = data1;
  value_.Data2 = data2;
  value_.Data3 = data3;
  if (data4) memcpy(value_.Data4, data4, sizeof value_.Data4);
  else memset(value_.Data4, 0, sizeof value_.Data4);
}

bool KGuid::IsEqual(const KGuid& other) {
  if (&other == this) return true;
  return value_.Data1 == other.value_.Data1 && value_.Data2 == other.value_.Data2 &&
         value_.Data3 == other.value_.Data3 && memcmp(value_.Data4, other.value_.Data4, sizeof value_.Data4) == 0;
}

KGuid& KGuid::Assign(const KGuid& other) {
  if (&other != this) value_ = other.value_;
  return *this;
}

KGuid& KGuid::Assign(const char* text) {
  FromString(text);
  return *this;
}

const GUID* KGuid::GetPtr() { return &value_; }

GUID KGuid::Get() { return value_; }

const char* KGuid::ToString() {
  LPOLESTR wide = nullptr;
  const HRESULT made = com::StringFromCLSID(value_, &wide);
  const CoTaskMemory<OLECHAR> owner(wide);
  if (SUCCEEDED(made) && wide) {
    char converted[kTextSize];
    const int bytes = WideCharToMultiByte(CP_ACP, 0, wide, -1, converted, kTextSize, nullptr, nullptr);
    if (bytes > 0) memcpy(text_, converted, bytes);  // bytes counts the terminator
  }
  return text_;
}

unsigned long KGuid::GetData1() { return value_.Data1; }
unsigned short KGuid::GetData2() { return value_.Data2; }
unsigned short KGuid::GetData3() { return value_.Data3; }

unsigned char KGuid::GetData4(unsigned int index) {
  return index < sizeof value_.Data4 ? value_.Data4[index] : 0;
}

bool KGuid::IsNull() {
  static const GUID kZero = GUID();
  return IsEqualGUID(value_, kZero) != 0;
}
