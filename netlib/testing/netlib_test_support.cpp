#include "netlib/testing/netlib_test_support.h"

#include <sddl.h>

#include <algorithm>
#include <cstring>

#include "win32/registrykey.h"
#include "win32/uniquehandle.h"

namespace {

constexpr char kTcpip[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\";

void CopyText(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// Extra chain entries behind the first, which lives inside its record.
size_t ExtraEntries(const FakeAdapter& adapter) {
  const size_t addresses = adapter.addresses.empty() ? 0 : adapter.addresses.size() - 1;
  const size_t gateways = adapter.gateways.empty() ? 0 : adapter.gateways.size() - 1;
  return addresses + gateways;
}

DWORD WINAPI FakeGetAdaptersInfo(PIP_ADAPTER_INFO buffer, PULONG size) {
  FakeIpHelperState& fake = Fake();
  ++fake.tableCalls;
  if (fake.failWith) return fake.failWith;
  const ULONG needed = FakeTableSize(fake.table);
  if (fake.growCalls > 0 && buffer) {
    --fake.growCalls;
    *size = std::max(*size, needed) + 512;
    return ERROR_BUFFER_OVERFLOW;
  }
  return AnswerFakeTable(fake.table, buffer, size);
}

DWORD WINAPI FakeGetIfEntry(PMIB_IFROW row) {
  FakeIpHelperState& fake = Fake();
  fake.ifEntryIndexes.push_back(row->dwIndex);
  auto it = fake.ifStatus.find(row->dwIndex);
  if (it == fake.ifStatus.end()) return ERROR_INVALID_DATA;
  row->dwAdminStatus = it->second.first;
  row->dwOperStatus = it->second.second;
  return NO_ERROR;
}

std::string Dotted(IPAddr value) {
  in_addr a;
  a.s_addr = value;
  return inet_ntoa(a);
}

DWORD WINAPI FakeAddIPAddress(IPAddr address, IPMask mask, DWORD index, PULONG context, PULONG instance) {
  FakeIpHelperState& fake = Fake();
  if (fake.addResult != NO_ERROR) return fake.addResult;
  *context = fake.nextContext++;
  *instance = *context + 1000;
  fake.added.push_back({Dotted(address), Dotted(mask), index, *context});
  return NO_ERROR;
}

DWORD WINAPI FakeDeleteIPAddress(ULONG context) {
  FakeIpHelperState& fake = Fake();
  fake.deleted.push_back(context);
  const auto& fails = fake.deleteFails;
  return std::find(fails.begin(), fails.end(), context) != fails.end() ? ERROR_NOT_SUPPORTED : NO_ERROR;
}

}  // namespace

FakeIpHelperState& Fake() {
  static FakeIpHelperState state;
  return state;
}

ScopedIpHelper::ScopedIpHelper(unsigned entries) {
  Fake() = FakeIpHelperState();
  KIpHelperApi& api = IpHelper();
  api = RealIpHelper();
  if (entries & kTable) api.getAdaptersInfo = &FakeGetAdaptersInfo;
  if (entries & kIfEntry) api.getIfEntry = &FakeGetIfEntry;
  if (entries & kAddDelete) {
    api.addIPAddress = &FakeAddIPAddress;
    api.deleteIPAddress = &FakeDeleteIPAddress;
  }
}

ScopedIpHelper::~ScopedIpHelper() {
  IpHelper() = RealIpHelper();
  Fake() = FakeIpHelperState();
}

ULONG FakeTableSize(const std::vector<FakeAdapter>& table) {
  size_t extra = 0;
  for (const FakeAdapter& adapter : table) extra += ExtraEntries(adapter);
  return static_cast<ULONG>(table.size() * sizeof(IP_ADAPTER_INFO) + extra * sizeof(IP_ADDR_STRING));
}

DWORD AnswerFakeTable(const std::vector<FakeAdapter>& table, PIP_ADAPTER_INFO buffer, PULONG size) {
  const ULONG needed = FakeTableSize(table);
  if (!buffer || *size < needed) {
    *size = needed;
    return ERROR_BUFFER_OVERFLOW;
  }
  LayOutFakeTable(table, reinterpret_cast<unsigned char*>(buffer));
  return NO_ERROR;
}

IP_ADAPTER_INFO* LayOutFakeTable(const std::vector<FakeAdapter>& table, unsigned char* buffer) {
  if (table.empty()) return nullptr;
  std::memset(buffer, 0, FakeTableSize(table));
  auto* records = reinterpret_cast<IP_ADAPTER_INFO*>(buffer);
  auto* extra = reinterpret_cast<IP_ADDR_STRING*>(buffer + table.size() * sizeof(IP_ADAPTER_INFO));
  DWORD context = 100;
  // Fills a chain whose first entry is `first`, taking the rest from extra.
  auto fillChain = [&](IP_ADDR_STRING* first, const std::vector<std::pair<std::string, std::string>>& entries) {
    IP_ADDR_STRING* entry = first;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (i > 0) {
        entry->Next = extra;
        entry = extra++;
      }
      CopyText(entry->IpAddress.String, sizeof entry->IpAddress.String, entries[i].first);
      CopyText(entry->IpMask.String, sizeof entry->IpMask.String, entries[i].second);
      entry->Context = context++;
    }
  };
  for (size_t k = 0; k < table.size(); ++k) {
    const FakeAdapter& adapter = table[k];
    IP_ADAPTER_INFO& record = records[k];
    record.Next = k + 1 < table.size() ? &records[k + 1] : nullptr;
    CopyText(record.AdapterName, sizeof record.AdapterName, adapter.name);
    CopyText(record.Description, sizeof record.Description, adapter.description);
    record.AddressLength = static_cast<UINT>(adapter.mac.size());
    std::memcpy(record.Address, adapter.mac.data(), std::min(adapter.mac.size(), sizeof record.Address));
    record.Index = adapter.index;
    record.Type = adapter.type;
    record.DhcpEnabled = adapter.dhcp ? 1 : 0;
    CopyText(record.DhcpServer.IpAddress.String, sizeof record.DhcpServer.IpAddress.String, adapter.dhcpServer);
    fillChain(&record.IpAddressList, adapter.addresses);
    std::vector<std::pair<std::string, std::string>> gateways;
    for (const std::string& g : adapter.gateways) gateways.emplace_back(g, "255.255.255.255");
    fillChain(&record.GatewayList, gateways);
  }
  return records;
}

std::string AdapterKey(const std::string& name) { return std::string(kTcpip) + "Adapters\\" + name; }
std::string InterfaceKey(const std::string& name) { return std::string(kTcpip) + "Interfaces\\" + name; }
std::string NetworkClassKey() {
  return "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002bE10318}";
}

bool AddTcpipAdapter(ScratchHklm& hklm, const std::string& name, DWORD enableDhcp) {
  return hklm.SetMultiString(AdapterKey(name), "IpConfig", {"Tcpip\\Parameters\\Interfaces\\" + name}) &&
         hklm.SetDword(InterfaceKey(name), "EnableDHCP", enableDhcp);
}

bool MakeReadOnly(ScratchHklm& hklm, const std::string& path) {
  // Protected DACL: everyone may read, delete and change access; nothing else.
  return RestrictKey(hklm, path, "D:P(A;;KRSDWD;;;WD)");
}

bool RestrictKey(ScratchHklm&, const std::string& path, const char* sddl) {
  KRegistryKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, path.c_str(), WRITE_DAC) != ERROR_SUCCESS) return false;
  PSECURITY_DESCRIPTOR sd = nullptr;
  const bool converted = ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &sd, nullptr);
  const LocalMemory descriptor(sd);
  return converted && RegSetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, sd) == ERROR_SUCCESS;
}

bool DeleteTree(const std::string& path) {
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, path.c_str());
  if (KRegistryKey().Open(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ) != ERROR_SUCCESS) return true;
  return RegDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str()) == ERROR_SUCCESS;
}

std::string Repeat(char c, size_t length) { return std::string(length, c); }
