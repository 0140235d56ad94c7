#include "netlib/wminetworkadapter.h"

#include <gtest/gtest.h>
#include <iphlpapi.h>
#include <string.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "win32/testing/host_adapters.h"

namespace {

// A property value as a fake object hands it out.
struct FakeValue {
  VARTYPE type;
  long number;
  std::wstring text;
};

FakeValue Number(long n) { return {VT_I4, n, L""}; }
FakeValue Text(const std::wstring& s) { return {VT_BSTR, 0, s}; }
FakeValue Null() { return {VT_NULL, 0, L""}; }
FakeValue Empty() { return {VT_EMPTY, 0, L""}; }

// Counts the references the code under test still holds.
struct Liveness {
  int objects = 0;
};

// An adapter object whose Get answers from a property map; a property not in
// the map fails as a missing one does.
class FakeObject : public IWbemClassObject {
 public:
  FakeObject(std::map<std::wstring, FakeValue> properties, Liveness* live)
      : properties_(std::move(properties)), live_(live) {
    ++live_->objects;
  }
  virtual ~FakeObject() { --live_->objects; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE Get(LPCWSTR name, LONG, VARIANT* value, CIMTYPE*, LONG*) override {
    auto it = properties_.find(name);
    if (it == properties_.end()) return WBEM_E_NOT_FOUND;
    VariantInit(value);
    V_VT(value) = it->second.type;
    if (it->second.type == VT_I4) V_I4(value) = it->second.number;
    if (it->second.type == VT_BSTR) {
      V_BSTR(value) = SysAllocStringLen(it->second.text.data(), static_cast<UINT>(it->second.text.size()));
    }
    return WBEM_S_NO_ERROR;
  }

  HRESULT STDMETHODCALLTYPE GetQualifierSet(IWbemQualifierSet**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Put(LPCWSTR, LONG, VARIANT*, CIMTYPE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Delete(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetNames(LPCWSTR, LONG, VARIANT*, SAFEARRAY**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE BeginEnumeration(LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Next(LONG, BSTR*, VARIANT*, CIMTYPE*, LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EndEnumeration() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPropertyQualifierSet(LPCWSTR, IWbemQualifierSet**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IWbemClassObject**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetObjectText(LONG, BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SpawnDerivedClass(LONG, IWbemClassObject**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SpawnInstance(LONG, IWbemClassObject**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CompareTo(LONG, IWbemClassObject*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPropertyOrigin(LPCWSTR, BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE InheritsFrom(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMethod(LPCWSTR, LONG, IWbemClassObject**, IWbemClassObject**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE PutMethod(LPCWSTR, LONG, IWbemClassObject*, IWbemClassObject*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE DeleteMethod(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE BeginMethodEnumeration(LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE NextMethod(LONG, BSTR*, IWbemClassObject**, IWbemClassObject**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE EndMethodEnumeration() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMethodQualifierSet(LPCWSTR, IWbemQualifierSet**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMethodOrigin(LPCWSTR, BSTR*) override { return E_NOTIMPL; }

 private:
  std::map<std::wstring, FakeValue> properties_;
  Liveness* live_;
  ULONG refs_ = 1;
};

// Hands out its objects one per Next, then reports the end. With failAt set,
// the fetch at that position fails instead.
class FakeEnumerator : public IEnumWbemClassObject {
 public:
  ~FakeEnumerator() {
    for (size_t i = next_; i < objects_.size(); ++i) objects_[i]->Release();
  }
  void Add(std::map<std::wstring, FakeValue> properties) { objects_.push_back(new FakeObject(std::move(properties), &live)); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Next(LONG, ULONG count, IWbemClassObject** objects, ULONG* returned) override {
    ++fetches;
    *returned = 0;
    if (count != 1) return E_INVALIDARG;
    if (next_ == failAt) return WBEM_E_FAILED;
    if (next_ >= objects_.size()) return WBEM_S_FALSE;
    objects[0] = objects_[next_++];  // the reference passes to the caller
    *returned = 1;
    return WBEM_S_NO_ERROR;
  }
  HRESULT STDMETHODCALLTYPE NextAsync(ULONG, IWbemObjectSink*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IEnumWbemClassObject**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Skip(LONG, ULONG) override { return E_NOTIMPL; }

  Liveness live;
  size_t failAt = static_cast<size_t>(-1);
  int fetches = 0;

 private:
  std::vector<FakeObject*> objects_;
  size_t next_ = 0;
};

KWMIAdapterRecord Junk() {
  KWMIAdapterRecord junk;
  junk.index = junk.interfaceIndex = junk.adapterType = junk.deviceNumber = 0xA5A5A5A5;
  memset(junk.pnpDeviceId, 'J', sizeof junk.pnpDeviceId);
  memset(junk.description, 'J', sizeof junk.description);
  memset(junk.macAddress, 'J', sizeof junk.macAddress);
  memset(junk.guid, 'J', sizeof junk.guid);
  return junk;
}

// Reads one fake object with the given properties and returns its record.
KWMIAdapterRecord ReadOne(std::map<std::wstring, FakeValue> properties) {
  FakeEnumerator objects;
  objects.Add(std::move(properties));
  KWMINetworkAdapter query;
  EXPECT_EQ(1u, query.ReadRecords(&objects));
  KWMIAdapterRecord record = Junk();
  EXPECT_TRUE(query.GetRecord(0, &record));
  return record;
}

TEST(WmiRecords, FreshRecordHasItsDefaults) {
  KWMIAdapterRecord record = ReadOne({});
  EXPECT_EQ(0u, record.index);
  EXPECT_EQ(0u, record.interfaceIndex);
  EXPECT_EQ(0xFFFFu, record.adapterType);
  EXPECT_EQ(0u, record.deviceNumber);
  EXPECT_STREQ("", record.pnpDeviceId);
  EXPECT_STREQ("", record.description);
  EXPECT_STREQ("", record.macAddress);
  EXPECT_STREQ("", record.guid);
}

// Which value types each numeric property accepts, and what a failed
// conversion leaves: the default, never an error that escapes.
TEST(WmiRecords, NumericPropertiesAcceptAndConvert) {
  struct Case {
    const wchar_t* property;
    FakeValue value;
    unsigned long expected;
  };
  const Case cases[] = {
      {L"AdapterTypeID", Number(0), 0},
      {L"AdapterTypeID", Number(9), 9},
      {L"AdapterTypeID", Null(), 0xFFFF},
      {L"AdapterTypeID", Empty(), 0xFFFF},
      {L"AdapterTypeID", Number(70000), 0xFFFF},  // beyond 16 bits: conversion fails
      {L"DeviceID", Text(L"12"), 12},             // a number in text form
      {L"DeviceID", Text(L"65535"), 65535},
      {L"DeviceID", Text(L"65536"), 0},
      {L"DeviceID", Text(L"eth0"), 0},
      {L"DeviceID", Null(), 0},
      {L"InterfaceIndex", Number(17), 17},
      {L"InterfaceIndex", Text(L"23"), 23},
      {L"InterfaceIndex", Null(), 0},  // accepted, conversion fails, default stays
      {L"Index", Number(4), 4},
      {L"Index", Null(), 0},
      {L"Index", Empty(), 0},
  };
  for (const Case& c : cases) {
    KWMIAdapterRecord record = ReadOne({{c.property, c.value}});
    unsigned long got = 0;
    if (wcscmp(c.property, L"AdapterTypeID") == 0) got = record.adapterType;
    if (wcscmp(c.property, L"DeviceID") == 0) got = record.deviceNumber;
    if (wcscmp(c.property, L"InterfaceIndex") == 0) got = record.interfaceIndex;
    if (wcscmp(c.property, L"Index") == 0) got = record.index;
    EXPECT_EQ(c.expected, got) << "property " << std::string(c.property, c.property + wcslen(c.property))
                               << " type " << c.value.type << " number " << c.value.number;
  }
}

TEST(WmiRecords, TextPropertiesTakeOnlyTexts) {
  KWMIAdapterRecord record = ReadOne({{L"PNPDeviceID", Null()},
                                      {L"GUID", Number(5)},
                                      {L"MACAddress", Text(L"02:00:00:00:00:01")},
                                      {L"Description", Text(L"eth0")}});
  EXPECT_STREQ("", record.pnpDeviceId);
  EXPECT_STREQ("", record.guid);
  EXPECT_STREQ("02:00:00:00:00:01", record.macAddress);
  EXPECT_STREQ("eth0", record.description);
}

// Identifiers that do not fit stay empty; the description is cut to fit.
// Lengths at the edge of each field show where the boundary lies.
TEST(WmiRecords, LongTextsAreBoundedByTheirFields) {
  struct Case {
    const wchar_t* property;
    size_t length;
    size_t expectedLength;
  };
  const Case cases[] = {
      {L"PNPDeviceID", 255, 255}, {L"PNPDeviceID", 256, 0}, {L"PNPDeviceID", 5000, 0},
      {L"GUID", 255, 255},        {L"GUID", 256, 0},        {L"MACAddress", 31, 31},
      {L"MACAddress", 32, 0},     {L"Description", 1023, 1023}, {L"Description", 1024, 1023},
      {L"Description", 100000, 1023},
  };
  for (const Case& c : cases) {
    KWMIAdapterRecord record = ReadOne({{c.property, Text(std::wstring(c.length, L'x'))}});
    const char* got = record.description;
    if (wcscmp(c.property, L"PNPDeviceID") == 0) got = record.pnpDeviceId;
    if (wcscmp(c.property, L"GUID") == 0) got = record.guid;
    if (wcscmp(c.property, L"MACAddress") == 0) got = record.macAddress;
    const std::string name(c.property, c.property + wcslen(c.property));
    EXPECT_EQ(std::string(c.expectedLength, 'x'), std::string(got)) << name << " of length " << c.length;
  }
}

TEST(WmiRecords, EveryObjectIsKeptInOrderPastTheInitialTable) {
  const unsigned total = KWMINetworkAdapter::kInitialRecords + 44;
  FakeEnumerator objects;
  for (unsigned i = 0; i < total; ++i) {
    objects.Add({{L"Index", Number(static_cast<long>(i))}, {L"InterfaceIndex", Number(static_cast<long>(1000 + i))}});
  }
  KWMINetworkAdapter query;
  ASSERT_EQ(total, query.ReadRecords(&objects));
  ASSERT_EQ(total, query.GetRecordCount());
  for (unsigned i = 0; i < total; ++i) {
    KWMIAdapterRecord record = Junk();
    ASSERT_TRUE(query.GetRecord(i, &record)) << i;
    EXPECT_EQ(i, record.index);
    EXPECT_EQ(1000 + i, record.interfaceIndex);
  }
  EXPECT_EQ(0, objects.live.objects) << "every object fetched is released";
}

TEST(WmiRecords, FailedFetchEndsTheWalk) {
  FakeEnumerator objects;
  for (long i = 0; i < 5; ++i) objects.Add({{L"Index", Number(i)}});
  objects.failAt = 3;
  KWMINetworkAdapter query;
  EXPECT_EQ(3u, query.ReadRecords(&objects));
  EXPECT_EQ(4, objects.fetches);
}

TEST(WmiRecords, ReadingAgainReplacesTheRecords) {
  KWMINetworkAdapter query;
  FakeEnumerator first;
  for (long i = 0; i < 3; ++i) first.Add({{L"Index", Number(i)}});
  ASSERT_EQ(3u, query.ReadRecords(&first));
  FakeEnumerator second;
  second.Add({{L"Index", Number(9)}});
  ASSERT_EQ(1u, query.ReadRecords(&second));
  KWMIAdapterRecord record = Junk();
  ASSERT_TRUE(query.GetRecord(0, &record));
  EXPECT_EQ(9u, record.index);
  EXPECT_EQ(0u, query.ReadRecords(nullptr));
}

TEST(WmiRecords, GetRecordPastTheCountLeavesOutUntouched) {
  FakeEnumerator objects;
  objects.Add({{L"Index", Number(1)}});
  KWMINetworkAdapter query;
  query.ReadRecords(&objects);
  KWMIAdapterRecord record = Junk();
  EXPECT_FALSE(query.GetRecord(query.GetRecordCount(), &record));
  EXPECT_EQ(0xA5A5A5A5u, record.index);
  EXPECT_EQ('J', record.description[0]);
  EXPECT_FALSE(query.GetRecord(0, nullptr));
}

TEST(WmiCom, InitialiseOnceAndUninitialiseOnlyAfter) {
  KWMINetworkAdapter query;
  EXPECT_FALSE(query.UninitializeCom()) << "nothing to undo yet";
  EXPECT_TRUE(query.InitializeCom());
  EXPECT_FALSE(query.InitializeCom()) << "already initialised by this object";
  EXPECT_TRUE(query.UninitializeCom());
  EXPECT_FALSE(query.UninitializeCom());
}

// A query object joins the apartment its thread already has and leaves it
// as it found it: the caller's own initialisation still stands afterwards
// (a further CoInitialize answers S_FALSE, "already initialised").
TEST(WmiCom, LeavesTheCallersApartmentAsItWas) {
  const DWORD models[] = {COINIT_APARTMENTTHREADED, COINIT_MULTITHREADED};
  for (DWORD model : models) {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, model)) << "model " << model;
    {
      KWMINetworkAdapter query;
      EXPECT_TRUE(query.InitializeCom()) << "model " << model;
      EXPECT_TRUE(query.Connect()) << "model " << model;
      EXPECT_GT(query.GetRecordCount(), 0u) << "model " << model;
    }
    EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, model)) << "model " << model;
    CoUninitialize();
    CoUninitialize();
  }
}

TEST(WmiQuery, DisconnectWithoutConnectionFails) {
  KWMINetworkAdapter query;
  EXPECT_FALSE(query.Disconnect());
}

TEST(WmiQuery, ConnectWithoutComFails) {
  KWMINetworkAdapter query;
  EXPECT_FALSE(query.Connect());
  EXPECT_EQ(0u, query.GetRecordCount());
}

// The adapters the management service reports are the host's: each record's
// interface index and MAC appear in the IP Helper adapter table.
TEST(WmiQuery, RecordsMatchTheHostsAdapterTable) {
  HostAdapterTable table;
  ASSERT_EQ(static_cast<DWORD>(NO_ERROR), table.status());
  std::map<unsigned long, std::string> macByIndex;
  for (const IP_ADAPTER_INFO* a : table.records()) {
    std::string mac;
    for (UINT i = 0; i < a->AddressLength && i < MAX_ADAPTER_ADDRESS_LENGTH; ++i) {
      char pair[3];
      snprintf(pair, sizeof pair, "%02x", a->Address[i]);
      mac += (i ? ":" : "") + std::string(pair);
    }
    macByIndex[a->Index] = mac;
  }

  KWMINetworkAdapter query;
  ASSERT_TRUE(query.InitializeCom());
  ASSERT_TRUE(query.Connect());
  ASSERT_GT(query.GetRecordCount(), 0u);
  for (unsigned i = 0; i < query.GetRecordCount(); ++i) {
    KWMIAdapterRecord record = Junk();
    ASSERT_TRUE(query.GetRecord(i, &record));
    ASSERT_EQ(1u, macByIndex.count(record.interfaceIndex)) << "record " << i << " index " << record.interfaceIndex;
    EXPECT_STRCASEEQ(macByIndex[record.interfaceIndex].c_str(), record.macAddress) << "record " << i;
    EXPECT_EQ('{', record.guid[0]) << record.guid;
    EXPECT_EQ(0, strncmp(record.pnpDeviceId, "PCI\\", 4)) << record.pnpDeviceId;
  }
  EXPECT_TRUE(query.Disconnect());
  EXPECT_FALSE(query.Disconnect());
}

// A second Connect keeps the records it has: replacing them by hand first
// shows that no query ran again.
TEST(WmiQuery, SecondConnectDoesNotQueryAgain) {
  KWMINetworkAdapter query;
  ASSERT_TRUE(query.InitializeCom());
  ASSERT_TRUE(query.Connect());
  FakeEnumerator objects;
  objects.Add({{L"Index", Number(777)}});
  ASSERT_EQ(1u, query.ReadRecords(&objects));
  EXPECT_TRUE(query.Connect());
  ASSERT_EQ(1u, query.GetRecordCount());
  KWMIAdapterRecord record = Junk();
  ASSERT_TRUE(query.GetRecord(0, &record));
  EXPECT_EQ(777u, record.index);
}

}  // namespace
