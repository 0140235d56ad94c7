#include "netlib/networkadapter.h"

#include <cstdio>
#include <cstring>

#include "netlib/commalist.h"
#include "netlib/iphelperapi.h"
#include "netlib/networkadapterregconf.h"
#include "win32/registrykey.h"

namespace {

const char kInterfacesKey[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces";
constexpr DWORD kSubkeyNameSize = 1024;
constexpr DWORD kValueBufferSize = 1024;
// First guess for the per-adapter record; the platform asks for more when it
// needs it.
constexpr ULONG kPerAdapterInfoSize = 104;

// The records are laid out by the system library, not by this build, and
// their lease times are time_t of the pointer's width. A build with another
// time_t (a 64-bit one forced on a 32-bit target) would read the lease fields
// shifted and the last record's past its end. In a 32-bit process the record
// is 4 (Next) + 4 (ComboIndex) + 260 (name) + 132 (description) + 4 (address
// length) + 8 (address) + 4 x 4 (index, type, DHCP flag, current address)
// + 3 x 40 (address, gateway and DHCP server lists) + 4 (WINS flag) + 2 x 40
// (WINS servers) + 2 x 4 (lease times) = 640 bytes; in a 64-bit one pointers
// and times take 8 bytes and alignment brings it to 704.
static_assert(sizeof(IP_ADAPTER_INFO) == (sizeof(void*) == 4 ? 640 : 704),
              "the adapter record must match the system library's layout");

// Interface type codes (the platform's IF_TYPE_* numbers) and their texts.
struct TypeName {
  unsigned code;
  const char* text;
};
constexpr TypeName kTypeNames[] = {
    {1, "Other"}, {6, "Ethernet"}, {9, "Token Ring"}, {15, "FDDI"}, {23, "PPP"},
    {24, "Loopback"}, {28, "SLIP"}, {71, "Wifi"},
};

// A fixed text field of a platform record. The platform terminates them, but
// nothing here reads past the field if one is not.
template <size_t N>
KString FieldText(const char (&field)[N]) {
  char text[N + 1];
  std::memcpy(text, field, N);
  text[N] = 0;
  return KString(text);
}

// Holds a list's own lock for one walk.
template <typename T>
class ListLock {
 public:
  explicit ListLock(KIDoubleList<T>* list) : list_(list) { list_->Lock(1); }
  ~ListLock() { list_->Unlock(1); }
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;

 private:
  KIDoubleList<T>* list_;
};

// Value of two hex digits; -1 when either is not one.
int HexPair(const char* pair) {
  int value = 0;
  for (int k = 0; k < 2; ++k) {
    const char c = pair[k];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return -1;
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace

KNetworkAdapter::KNetworkAdapter(const IP_ADAPTER_INFO* record, int position) : position_(position) {
  if (record) {
    name_ = FieldText(record->AdapterName);
    description_ = FieldText(record->Description);
    index_ = record->Index;
    type_ = record->Type;
    addressLength_ = record->AddressLength < kHardwareAddressSize ? record->AddressLength : kHardwareAddressSize;
    static_assert(sizeof record->Address >= kHardwareAddressSize, "the record holds 8 address bytes");
    std::memcpy(hardwareAddress_, record->Address, kHardwareAddressSize);
    // The platform's time_t is 64-bit on win64; the values fit 32 bits
    // until 2106.
    leaseObtained_ = static_cast<uint32_t>(record->LeaseObtained);
    leaseExpires_ = static_cast<uint32_t>(record->LeaseExpires);
    SetAddressesFrom(&record->IpAddressList);
    for (const IP_ADDR_STRING* gateway = &record->GatewayList; gateway; gateway = gateway->Next)
      gateways_.push_back(FieldText(gateway->IpAddress.String));
    ReadDnsServers();
    dhcpEnabled_ = record->DhcpEnabled != 0;
    dhcpServer_ = FieldText(record->DhcpServer.IpAddress.String);
    winsInUse_ = record->HaveWins != 0;
    primaryWinsServer_ = FieldText(record->PrimaryWinsServer.IpAddress.String);
    secondaryWinsServer_ = FieldText(record->SecondaryWinsServer.IpAddress.String);
  }
  LoadFromRegistryIfUnaddressed();
}

KNetworkAdapter::~KNetworkAdapter() {
  destroying_ = true;
  RemoveAllAlternateAddresses();
}

void KNetworkAdapter::SetAddressesFrom(const IP_ADDR_STRING* chain) {
  ipAddresses_.clear();
  for (const IP_ADDR_STRING* entry = chain; entry; entry = entry->Next) {
    auto address = std::make_unique<KIPAddress>();
    const KString text = FieldText(entry->IpAddress.String);
    const KString mask = FieldText(entry->IpMask.String);
    address->SetAddress(text.CStr(), mask.CStr(), static_cast<int>(entry->Context));
    address->SetRegistryPosition(FindRegistryPosition(text.CStr()));
    ipAddresses_.push_back(std::move(address));
  }
}

void KNetworkAdapter::ReadDnsServers() {
  ULONG size = kPerAdapterInfoSize;
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[size]);
  DWORD rc = GetPerAdapterInfo(index_, reinterpret_cast<IP_PER_ADAPTER_INFO*>(buffer.get()), &size);
  if (rc == ERROR_BUFFER_OVERFLOW) {
    buffer.reset(new unsigned char[size]);
    rc = GetPerAdapterInfo(index_, reinterpret_cast<IP_PER_ADAPTER_INFO*>(buffer.get()), &size);
  }
  if (rc != NO_ERROR) return;
  const auto* info = reinterpret_cast<const IP_PER_ADAPTER_INFO*>(buffer.get());
  for (const IP_ADDR_STRING* server = &info->DnsServerList; server; server = server->Next)
    dnsServers_.push_back(FieldText(server->IpAddress.String));
}

void KNetworkAdapter::ClearConfiguration() {
  ipAddresses_.clear();
  dnsServers_.clear();
  gateways_.clear();
}

void KNetworkAdapter::LoadFromRegistryIfUnaddressed() {
  if (!HasNonZeroAddress()) LoadFromRegistry();
}

const char* KNetworkAdapter::GetName() { return name_.CStr(); }
const char* KNetworkAdapter::GetDescription() { return description_.CStr(); }
unsigned KNetworkAdapter::GetIndex() { return index_; }

const char* KNetworkAdapter::GetTypeName(unsigned type) {
  for (const TypeName& entry : kTypeNames)
    if (entry.code == type) return entry.text;
  return "Unknown";
}

unsigned KNetworkAdapter::GetType() { return type_; }
unsigned KNetworkAdapter::GetAddressLength() { return addressLength_; }
const unsigned char* KNetworkAdapter::GetHardwareAddress() { return hardwareAddress_; }

const char* KNetworkAdapter::GetHardwareAddressText() {
  hardwareAddressText_.Clear();
  for (unsigned i = 0; i < addressLength_; ++i) {
    if (!hardwareAddressText_.IsEmpty()) hardwareAddressText_.Append(' ');
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", hardwareAddress_[i]);
    hardwareAddressText_.Append(pair);
  }
  return hardwareAddressText_.CStr();
}

uint32_t KNetworkAdapter::GetLeaseObtained() { return leaseObtained_; }
uint32_t KNetworkAdapter::GetLeaseExpires() { return leaseExpires_; }
unsigned KNetworkAdapter::GetIPAddressCount() { return static_cast<unsigned>(ipAddresses_.size()); }

const char* KNetworkAdapter::GetIPAddressText(unsigned i) {
  return i < ipAddresses_.size() ? ipAddresses_[i]->GetAddressText() : nullptr;
}
const char* KNetworkAdapter::GetIPMaskText(unsigned i) {
  return i < ipAddresses_.size() ? ipAddresses_[i]->GetMaskText() : nullptr;
}
const char* KNetworkAdapter::GetIPBroadcastText(unsigned i) {
  return i < ipAddresses_.size() ? ipAddresses_[i]->GetBroadcastText() : nullptr;
}
int KNetworkAdapter::GetIPRegistryPosition(unsigned i) {
  return i < ipAddresses_.size() ? ipAddresses_[i]->GetRegistryPosition() : 0;
}

int KNetworkAdapter::FindIPAddress(const char* address) {
  if (!address) return -1;
  for (size_t i = 0; i < ipAddresses_.size(); ++i)
    if (std::strcmp(ipAddresses_[i]->GetAddressText(), address) == 0) return static_cast<int>(i);
  return -1;
}

unsigned KNetworkAdapter::GetDNSServerCount() { return static_cast<unsigned>(dnsServers_.size()); }
const char* KNetworkAdapter::GetDNSServer(unsigned i) {
  return i < dnsServers_.size() ? dnsServers_[i].CStr() : nullptr;
}
unsigned KNetworkAdapter::GetGatewayCount() { return static_cast<unsigned>(gateways_.size()); }
const char* KNetworkAdapter::GetGateway(unsigned i) { return i < gateways_.size() ? gateways_[i].CStr() : nullptr; }
int KNetworkAdapter::IsDHCPEnabled() { return dhcpEnabled_ ? 1 : 0; }
const char* KNetworkAdapter::GetDHCPServer() { return dhcpServer_.CStr(); }
int KNetworkAdapter::HasWINS() { return winsInUse_ ? 1 : 0; }
const char* KNetworkAdapter::GetPrimaryWINSServer() { return primaryWinsServer_.CStr(); }
const char* KNetworkAdapter::GetSecondaryWINSServer() { return secondaryWinsServer_.CStr(); }

int KNetworkAdapter::AddAlternateAddress(const char* address, const char* mask) {
  if (!address || !mask) return 0;
  auto record = std::make_unique<KAdditionalIPAddr>();
  ULONG context = 0;
  ULONG instance = 0;
  if (IpHelper().addIPAddress(inet_addr(address), inet_addr(mask), index_, &context, &instance) != NO_ERROR)
    return 0;
  record->context = context;
  record->instance = instance;
  record->address.Assign(address);
  record->mask.Assign(mask);
  alternates_.Add(record.release());
  RefreshAddresses();
  return 1;
}

bool KNetworkAdapter::RemoveAlternateAddress(const char* address, const char* mask) {
  bool removed = false;
  {
    ListLock<KAdditionalIPAddr> lock(&alternates_);
    for (KAdditionalIPAddr* record = alternates_.First(); record; record = alternates_.Next()) {
      // A record the platform refuses to delete stays, and the walk goes on.
      if (record->address == address && record->mask == mask &&
          IpHelper().deleteIPAddress(record->context) == NO_ERROR) {
        alternates_.Remove(record);
        delete record;
        removed = true;
        break;
      }
    }
  }
  if (removed) RefreshAddresses();
  return removed;
}

bool KNetworkAdapter::RemoveAllAlternateAddresses() {
  bool deleted = false;
  {
    ListLock<KAdditionalIPAddr> lock(&alternates_);
    // Forgotten whatever the platform answers: a failed deletion leaves
    // nothing this object could do better later.
    while (KAdditionalIPAddr* record = alternates_.First()) {
      if (IpHelper().deleteIPAddress(record->context) == NO_ERROR) deleted = true;
      alternates_.Remove(record);
      delete record;
    }
  }
  if (!destroying_) RefreshAddresses();
  return deleted;
}

int KNetworkAdapter::IsConnected() {
  MIB_IFROW row;
  std::memset(&row, 0, sizeof row);
  row.dwIndex = index_;
  if (IpHelper().getIfEntry(&row) != NO_ERROR) return 0;
  // Administrative status 1 is "up"; operational 4 and 5 are "connected"
  // and "operational".
  return row.dwAdminStatus == 1 && row.dwOperStatus >= 4 ? 1 : 0;
}

bool KNetworkAdapter::RefreshAddresses() {
  KAdapterTable table;
  if (table.Read(0) != NO_ERROR) return false;
  bool found = false;
  for (const IP_ADAPTER_INFO* record = table.First(); record; record = record->Next) {
    if (record->Index == index_) {
      SetAddressesFrom(&record->IpAddressList);
      found = true;
      break;
    }
  }
  LoadFromRegistryIfUnaddressed();
  return found;
}

int KNetworkAdapter::FindRegistryPosition(const char* address) {
  if (!address || name_.IsEmpty()) return 0;
  KRegistryKey interfaces;
  if (interfaces.Open(HKEY_LOCAL_MACHINE, kInterfacesKey, KEY_READ) != ERROR_SUCCESS) return 0;
  char name[kSubkeyNameSize];
  for (DWORD index = 0; interfaces.EnumSubkey(index, name, sizeof name) == ERROR_SUCCESS; ++index) {
    if (std::strcmp(name_.CStr(), name) != 0) continue;
    KRegistryKey key;
    if (key.Open(interfaces.Get(), name, KEY_READ) != ERROR_SUCCESS) return 0;
    DWORD enableDhcp = 0;
    if (key.QueryDword("EnableDHCP", &enableDhcp) != ERROR_SUCCESS) return 0;
    char value[kValueBufferSize + kRegistryGuardBytes];
    if (key.QueryValue(enableDhcp ? "DhcpIPAddress" : "IPAddress", value, sizeof value) != ERROR_SUCCESS) return 0;
    // A multi-string, or a plain string as one entry: QueryValue leaves two
    // NULs behind either.
    int position = 1;
    for (const char* entry = value; *entry; entry += std::strlen(entry) + 1, ++position)
      if (std::strcmp(entry, address) == 0) return position;
    return 0;
  }
  return 0;
}

bool KNetworkAdapter::HasNonZeroAddress() {
  for (const auto& address : ipAddresses_)
    if (address->GetAddress() != 0) return true;
  return false;
}

int KNetworkAdapter::ListHasAddress(KString* list) {
  if (!list) return 0;
  const CommaList tokens(*list);
  for (size_t i = 0; i < tokens.Size(); ++i)
    if (std::strcmp(tokens.At(i), "0.0.0.0") != 0) return 1;
  return 0;
}

int KNetworkAdapter::LoadFromRegistry() {
  ClearConfiguration();
  KNetworkAdapterRegConf conf(name_);
  if (conf.Read(1) != 1) return 0;
  ApplyConfiguration(conf.AddressList(), conf.MaskList(), conf.DnsList(), conf.GatewayList(), conf.ContextList());
  return 1;
}

uint32_t KNetworkAdapter::ParseContext(const char* text) {
  // "0x" and eight hex digits.
  if (!text || std::strlen(text) != 10) return 0;
  uint32_t value = 0;
  for (int pair = 0; pair < 4; ++pair) {
    const int byte = HexPair(text + 2 + 2 * pair);
    value = (value << 8) | static_cast<uint32_t>(byte < 0 ? 0 : byte);
  }
  return value;
}

void KNetworkAdapter::SetPciLocation(int location) {
  pciLocation_ = location;
  pciLocationSource_ = nullptr;
}

int KNetworkAdapter::GetPciLocation() {
  if (pciLocationSource_) pciLocationSource_->ResolvePciLocations();
  return pciLocation_;
}

void KNetworkAdapter::SetPciLocationSource(IPciLocationSource* source) { pciLocationSource_ = source; }
IPciLocationSource* KNetworkAdapter::GetPciLocationSource() const { return pciLocationSource_; }
int KNetworkAdapter::GetPosition() { return position_; }

int KNetworkAdapter::ApplyConfiguration(const KString& addresses, const KString& masks, const KString& dnsServers,
                                        const KString& gateways, const KString& contexts) {
  ClearConfiguration();
  if (addresses.IsEmpty() || masks.IsEmpty()) return 0;
  const CommaList addressList(addresses), maskList(masks), contextList(contexts), dnsList(dnsServers),
      gatewayList(gateways);
  // Masks and contexts are walked in step with the addresses; either may
  // run out first.
  for (size_t i = 0; i < addressList.Size(); ++i) {
    const char* address = addressList.At(i);
    const char* mask = maskList.At(i);
    const char* context = contextList.At(i);
    auto ip = std::make_unique<KIPAddress>();
    ip->SetAddress(address, mask ? mask : "", static_cast<int>(context ? ParseContext(context) : 0));
    ip->SetRegistryPosition(FindRegistryPosition(address));
    ipAddresses_.push_back(std::move(ip));
  }
  for (size_t i = 0; i < dnsList.Size(); ++i) dnsServers_.emplace_back(dnsList.At(i));
  for (size_t i = 0; i < gatewayList.Size(); ++i) gateways_.emplace_back(gatewayList.At(i));
  return 1;
}
