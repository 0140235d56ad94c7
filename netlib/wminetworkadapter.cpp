#include "netlib/wminetworkadapter.h"

#include <oleauto.h>
#include <string.h>

#include <string>
#include <utility>

namespace {

// Reads property `name` of `object`; false when Get fails.
bool GetProperty(IWbemClassObject* object, const wchar_t* name, Variant* value) {
  return SUCCEEDED(object->Get(name, 0, value->Get(), nullptr, nullptr));
}

// Converts a copy of `value` to `type` (VT_UI2 or VT_UI4) and stores it in
// *field. A failed conversion (a null value, a text that is no number, a
// number out of range) leaves *field as it was.
void StoreNumber(Variant* value, VARTYPE type, unsigned long* field) {
  Variant copy;
  if (FAILED(com::VariantCopy(copy.Get(), value->Get()))) return;
  if (FAILED(com::VariantChangeType(copy.Get(), copy.Get(), 0, type))) return;
  *field = type == VT_UI2 ? V_UI2(copy.Get()) : V_UI4(copy.Get());
}

// Bytes that the first `units` UTF-16 units of `text` need in the ANSI code
// page, without terminator.
int AnsiBytes(const wchar_t* text, int units) {
  if (units == 0) return 0;
  return WideCharToMultiByte(CP_ACP, 0, text, units, nullptr, 0, nullptr, nullptr);
}

// Copies a BSTR into field[size] as ANSI text, always terminated. When the
// whole text does not fit: with `cut` the longest whole-character prefix that
// fits is kept (never half a surrogate pair or of a multi-byte character);
// without it the field is left empty. A failed conversion leaves it empty.
void StoreText(BSTR text, bool cut, char* field, int size) {
  field[0] = '\0';
  const int units = static_cast<int>(com::SysStringLen(text));
  int keep = units;
  if (AnsiBytes(text, units) > size - 1) {
    if (!cut) return;
    // Largest unit count whose conversion fits; the byte count only grows
    // with the unit count, so a binary search finds it.
    int lo = 0, hi = units;
    while (lo < hi) {
      const int mid = lo + (hi - lo + 1) / 2;
      if (AnsiBytes(text, mid) <= size - 1) lo = mid; else hi = mid - 1;
    }
    keep = lo;
    if (keep > 0 && IS_HIGH_SURROGATE(text[keep - 1])) --keep;
  }
  const int written = keep == 0 ? 0 : WideCharToMultiByte(CP_ACP, 0, text, keep, field, size - 1, nullptr, nullptr);
  field[written > 0 ? written : 0] = '\0';
}

template <size_t N>
void StoreTextProperty(IWbemClassObject* object, const wchar_t* name, bool cut, char (&field)[N]) {
  Variant value;
  if (GetProperty(object, name, &value) && value.Type() == VT_BSTR) {
    StoreText(V_BSTR(value.Get()), cut, field, static_cast<int>(N));
  }
}

// 16-bit reads refuse empty and null values; 32-bit reads only empty ones, so
// a null reaches the conversion, which fails and keeps the default.
void StoreNumberProperty(IWbemClassObject* object, const wchar_t* name, VARTYPE type, unsigned long* field) {
  Variant value;
  if (!GetProperty(object, name, &value)) return;
  if (value.Type() == VT_EMPTY) return;
  if (type == VT_UI2 && value.Type() == VT_NULL) return;
  StoreNumber(&value, type, field);
}

void ReadRecord(IWbemClassObject* object, KWMIAdapterRecord* record) {
  StoreNumberProperty(object, L"AdapterTypeID", VT_UI2, &record->adapterType);
  StoreNumberProperty(object, L"DeviceID", VT_UI2, &record->deviceNumber);
  StoreTextProperty(object, L"PNPDeviceID", false, record->pnpDeviceId);
  StoreNumberProperty(object, L"InterfaceIndex", VT_UI4, &record->interfaceIndex);
  StoreTextProperty(object, L"GUID", false, record->guid);
  StoreTextProperty(object, L"MACAddress", false, record->macAddress);
  StoreTextProperty(object, L"Description", true, record->description);
  StoreNumberProperty(object, L"Index", VT_UI4, &record->index);
}

}  // namespace

KWMINetworkAdapter::KWMINetworkAdapter() { records_.reserve(kInitialRecords); }

KWMINetworkAdapter::~KWMINetworkAdapter() {
  Disconnect();
  UninitializeCom();
}

bool KWMINetworkAdapter::InitializeCom() {
  if (comInitialised_) return false;
  // The thread's COM comes first: the security call needs it, and only a
  // successful CoInitialize (S_OK, or S_FALSE when the thread already had an
  // apartment of this kind) is balanced by CoUninitialize. A thread already
  // in the multithreaded apartment can use COM as it is, but must not be
  // uninitialised by us.
  const HRESULT init = com::CoInitialize(nullptr);
  if (FAILED(init) && init != RPC_E_CHANGED_MODE) return false;
  ownsComReference_ = SUCCEEDED(init);
  // Process-wide security can be set once only; RPC_E_TOO_LATE means it is
  // already in force, which serves as well.
  com::CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_CONNECT,
                            RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
  comInitialised_ = true;
  return true;
}

bool KWMINetworkAdapter::UninitializeCom() {
  if (!comInitialised_) return false;
  if (ownsComReference_) com::CoUninitialize();
  ownsComReference_ = false;
  comInitialised_ = false;
  return true;
}

bool KWMINetworkAdapter::Connect() {
  if (connected_) return true;
  ComRef<IWbemLocator> locator;
  if (FAILED(com::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                   IID_IWbemLocator, locator.OutVoid()))) {
    return false;
  }
  Bstr space(L"\\\\.\\root\\cimv2");
  ComRef<IWbemServices> services;
  if (!space.Get() ||
      FAILED(locator->ConnectServer(space.Get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.Out()))) {
    return false;
  }
  // Without the blanket calls may still work with the process defaults; the
  // query shows either way.
  com::CoSetProxyBlanket(services.Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                         RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
  locator_ = std::move(locator);
  services_ = std::move(services);
  connected_ = true;
  RunQuery();
  return true;
}

bool KWMINetworkAdapter::Disconnect() {
  if (!connected_) return false;
  // The query's enumerator first, then what it was obtained through.
  enumerator_.Reset();
  services_.Reset();
  locator_.Reset();
  connected_ = false;
  return true;
}

void KWMINetworkAdapter::RunQuery() {
  if (!services_) return;
  Bstr language(L"WQL");
  Bstr query(L"SELECT * FROM Win32_NetworkAdapter");
  if (!language.Get() || !query.Get()) return;
  ComRef<IEnumWbemClassObject> enumerator;
  if (FAILED(services_->ExecQuery(language.Get(), query.Get(), WBEM_FLAG_FORWARD_ONLY, nullptr,
                                  enumerator.Out()))) {
    return;
  }
  ReadRecords(enumerator.Get());
  enumerator_ = std::move(enumerator);
}

unsigned KWMINetworkAdapter::ReadRecords(IEnumWbemClassObject* enumerator) {
  records_.clear();
  if (!enumerator) return 0;
  for (;;) {
    ComRef<IWbemClassObject> object;
    ULONG returned = 0;
    // The query ran synchronously, so every object is ready and no wait is
    // needed.
    const HRESULT hr = enumerator->Next(WBEM_NO_WAIT, 1, object.Out(), &returned);
    if (FAILED(hr) || returned == 0 || !object.Get()) break;
    records_.emplace_back();
    ReadRecord(object.Get(), &records_.back());
  }
  return GetRecordCount();
}

unsigned KWMINetworkAdapter::GetRecordCount() const { return static_cast<unsigned>(records_.size()); }

bool KWMINetworkAdapter::GetRecord(unsigned i, KWMIAdapterRecord* out) const {
  if (!out || i >= records_.size()) return false;
  *out = records_[i];
  return true;
}
