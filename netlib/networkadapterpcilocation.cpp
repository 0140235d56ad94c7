#include "netlib/networkadapterpcilocation.h"

#include <windows.h>
#include <limits.h>
#include <stdlib.h>

#include <memory>

#include "foundation/kstringparser.h"
#include "win32/registrykey.h"
#include "netlib/wminetworkadapter.h"

namespace {

// The device tree is only read: enumerate subkeys and query values, nothing
// more, so a standard user can walk it.
const REGSAM kReadOnly = KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE;
const char kPciTree[] = "SYSTEM\\CurrentControlSet\\Enum\\PCI";
// Registry key names are limited to 255 characters; 1024 leaves room.
const DWORD kNameChars = 1024;
// "Class" and "LocationInformation" are short texts: up to 1024 bytes with
// the terminator are read, a longer value is not a device this code
// understands and is skipped. The reading buffer has room for the guard
// NULs behind the data, so every text read is terminated.
const DWORD kValueBytes = 1024;
const DWORD kValueBufferSize = kValueBytes + kRegistryGuardBytes;

// The last ';'-separated part of a LocationInformation text, without its
// leading '(' and trailing ')': "PCI bus 3, device 0, function 0;(3,0,0)"
// gives "3,0,0". Empty when nothing is left.
KString ExtractLocationText(const char* information) {
  KStringParser parser(information);
  KIDoubleList<char>* parts = parser.Parse(';');
  KString text(parts && parts->Count() > 0 ? parts->Last() : "");
  int start = 0;
  while (start < text.Length() && text.CStr()[start] == '(') ++start;
  int end = text.Length();
  while (end > start && text.CStr()[end - 1] == ')') --end;
  return KString(text.CStr() + start, end - start);
}

// Folds the comma-separated parts into one number, number * 100 + part, each
// part read as a decimal number with leading blanks skipped (0 when it does
// not start with one). Real locations (bus <= 255, device <= 31, function
// <= 7) stay far below the int range; a text whose number would leave it
// yields -1, no location.
int PackLocationNumber(const char* text) {
  KStringParser parser(text);
  KIDoubleList<char>* parts = parser.Parse(',');
  if (!parts) return -1;
  long long number = 0;
  KIDoubleListIterator<char> it(parts);
  for (char* part = it.First(); part; part = it.Next()) {
    // strtol clamps instead of overflowing; the clamp then fails the range test.
    number = number * 100 + strtol(part, nullptr, 10);
    if (number > INT_MAX || number < INT_MIN) return -1;
  }
  return static_cast<int>(number);
}

}  // namespace

KAdapterLoc::KAdapterLoc() = default;
KAdapterLoc::~KAdapterLoc() = default;

const char* KAdapterLoc::GetGuid() { return guid_.CStr(); }
const char* KAdapterLoc::GetLocationText() { return locationText_.CStr(); }
int KAdapterLoc::GetLocationNumber() { return locationNumber_; }
const char* KAdapterLoc::GetPnpDeviceId() { return pnpDeviceId_.CStr(); }
unsigned long KAdapterLoc::GetInterfaceIndex() { return interfaceIndex_; }

void KAdapterLoc::SetGuid(const char* guid) { guid_.Assign(guid ? guid : ""); }
void KAdapterLoc::SetPnpDeviceId(const char* path) { pnpDeviceId_.Assign(path ? path : ""); }
void KAdapterLoc::SetInterfaceIndex(unsigned long index) { interfaceIndex_ = index; }

void KAdapterLoc::SetLocationText(const char* text) {
  locationText_.Assign(text ? text : "");
  locationNumber_ = locationText_.IsEmpty() ? -1 : PackLocationNumber(locationText_.CStr());
}

KNetworkAdapterPCILocation& KNetworkAdapterPCILocation::Instance() {
  // Built on first use rather than at module initialisation: nothing depends
  // on the order in which globals of other modules are constructed, and the
  // construction itself is thread-safe. Destroyed at exit like any static.
  static KNetworkAdapterPCILocation instance;
  return instance;
}

KNetworkAdapterPCILocation::KNetworkAdapterPCILocation() : locations_(false, nullptr) {}

KNetworkAdapterPCILocation::~KNetworkAdapterPCILocation() { Clear(); }

bool KNetworkAdapterPCILocation::Compare(KIDoubleList<KAdapterLoc>*, KAdapterLoc* a, KAdapterLoc* b, int direction,
                                         int) {
  const unsigned na = static_cast<unsigned>(a->GetLocationNumber());
  const unsigned nb = static_cast<unsigned>(b->GetLocationNumber());
  if (direction == 0) return na > nb;
  if (direction == 1) return na < nb;
  return false;
}

int KNetworkAdapterPCILocation::Scan(bool force) {
  if (!force && GetCount() > 0) return 1;
  Clear();
  ReadDeviceTree();
  if (GetCount() > 1) SortLocations();
  AttachManagementData();
  return GetCount() > 0 ? 1 : 0;
}

void KNetworkAdapterPCILocation::ReadDeviceTree() {
  KRegistryKey pci;
  if (pci.Open(HKEY_LOCAL_MACHINE, kPciTree, kReadOnly) != ERROR_SUCCESS) return;
  char deviceName[kNameChars];
  char instanceName[kNameChars];
  char value[kValueBufferSize];
  for (DWORD d = 0;; ++d) {
    const LONG found = pci.EnumSubkey(d, deviceName, kNameChars);
    if (found == ERROR_NO_MORE_ITEMS) break;
    KRegistryKey device;
    if (found != ERROR_SUCCESS || device.Open(pci.Get(), deviceName, kReadOnly) != ERROR_SUCCESS) continue;
    for (DWORD i = 0;; ++i) {
      const LONG more = device.EnumSubkey(i, instanceName, kNameChars);
      if (more == ERROR_NO_MORE_ITEMS) break;
      KRegistryKey instance;
      if (more != ERROR_SUCCESS || instance.Open(device.Get(), instanceName, kReadOnly) != ERROR_SUCCESS) continue;
      if (instance.QueryValue("Class", value, sizeof value) != ERROR_SUCCESS || lstrcmpiA(value, "net") != 0) {
        continue;
      }
      std::unique_ptr<KAdapterLoc> location(new KAdapterLoc);
      location->SetPnpDeviceId((KString("PCI\\") + deviceName + "\\" + instanceName).CStr());
      if (instance.QueryValue("LocationInformation", value, sizeof value) != ERROR_SUCCESS) continue;
      location->SetLocationText(ExtractLocationText(value).CStr());
      if (*location->GetLocationText() == '\0') continue;
      locations_.Add(location.release());
    }
  }
}

unsigned KNetworkAdapterPCILocation::GetCount() { return static_cast<unsigned>(locations_.Count()); }

KAdapterLoc* KNetworkAdapterPCILocation::GetLocation(unsigned i) {
  if (i >= GetCount()) return nullptr;
  return locations_.GetAt(static_cast<int>(i));
}

void KNetworkAdapterPCILocation::Clear() { locations_.DeleteAll(); }

void KNetworkAdapterPCILocation::SortLocations() { locations_.Sort(this, 0); }

KAdapterLoc* KNetworkAdapterPCILocation::FindByPnpId(const char* text) {
  if (!text) return nullptr;
  KIDoubleListIterator<KAdapterLoc> it(&locations_);
  for (KAdapterLoc* location = it.First(); location; location = it.Next()) {
    if (lstrcmpiA(location->GetPnpDeviceId(), text) == 0) return location;
  }
  return nullptr;
}

void KNetworkAdapterPCILocation::AttachManagementData() {
  // About 400 kB of records at the start: on the heap, not the stack.
  std::unique_ptr<KWMINetworkAdapter> query(new KWMINetworkAdapter);
  if (!query->InitializeCom()) return;
  if (query->Connect()) {
    KWMIAdapterRecord record;
    for (unsigned i = 0; i < query->GetRecordCount(); ++i) {
      if (!query->GetRecord(i, &record)) continue;
      KAdapterLoc* location = FindByPnpId(record.pnpDeviceId);
      if (!location) continue;
      location->SetGuid(record.guid);
      location->SetInterfaceIndex(record.interfaceIndex);
    }
    query->Disconnect();
  }
  query->UninitializeCom();
}
