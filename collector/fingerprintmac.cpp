#include "collector/fingerprintmac.h"

#include "collector/hostprobes.h"

namespace {

// The IP Helper adapter types of Ethernet (MIB_IF_TYPE_ETHERNET) and
// wireless (IF_TYPE_IEEE80211).
const unsigned kEthernetType = 6;
const unsigned kWirelessType = 71;
const unsigned kMacBytes = 6;

// A hardware-address text to store (an empty one would store an empty MAC:
// treated as absent) and the bytes behind it.
bool HasAddressText(INetworkAdapter* adapter) {
  const char* text = adapter->GetHardwareAddressText();
  return text != nullptr && *text != '\0' && adapter->GetHardwareAddress() != nullptr;
}

bool AnyNonZero(const unsigned char* bytes, unsigned count) {
  for (unsigned b = 0; b < count; ++b)
    if (bytes[b] != 0) return true;
  return false;
}

}  // namespace

KMacVerdict JudgeMacAdapter(INetworkAdapter* adapter) {
  if (adapter->GetType() != kEthernetType) return KMacVerdict::kNotEthernet;
  if (!HasAddressText(adapter)) return KMacVerdict::kNoAddressText;
  // Every adapter carries eight address bytes, unused ones zero.
  return AnyNonZero(adapter->GetHardwareAddress(), KNetworkAdapter::kHardwareAddressSize) ? KMacVerdict::kQualifies
                                                                                          : KMacVerdict::kAllZero;
}

int RefreshInMacOrder(KNetworkAdapterManager& manager) {
  const int read = manager.Refresh();
  manager.Sort(kSortByIndex);
  return read;
}

int FingerprintMacPosition(KNetworkAdapterManager& manager) {
  for (unsigned i = 0; i < manager.GetCount(); ++i) {
    INetworkAdapter* adapter = manager.GetAdapter(i);
    if (adapter != nullptr && JudgeMacAdapter(adapter) == KMacVerdict::kQualifies) return static_cast<int>(i);
  }
  return -1;
}

void FingerprintMacText(INetworkAdapter* adapter, char* buffer, int size) {
  ReplaceChar(adapter->GetHardwareAddressText(), ' ', '\0', false, buffer, size);
}

bool IsHostMacAdapter(INetworkAdapter* adapter) {
  const unsigned type = adapter->GetType();
  if (type != kEthernetType && type != kWirelessType) return false;
  return adapter->GetAddressLength() == kMacBytes && HasAddressText(adapter) &&
         AnyNonZero(adapter->GetHardwareAddress(), kMacBytes);
}

KAdapterKind ClassifyManagedAdapter(INetworkAdapter* adapter) {
  // A manager holds its own adapter objects, which carry the PCI location.
  const bool hasPci = static_cast<KNetworkAdapter*>(adapter)->GetPciLocation() >= 0;
  return ClassifyAdapter(adapter->GetHardwareAddress(), adapter->GetAddressLength(), adapter->GetDescription(),
                         hasPci);
}

std::string VirtualMacWarning(KNetworkAdapterManager& manager, int position) {
  if (position < 0) return std::string();
  INetworkAdapter* adapter = manager.GetAdapter(static_cast<unsigned>(position));
  if (adapter == nullptr) return std::string();
  const KAdapterKind kind = ClassifyManagedAdapter(adapter);
  if (!kind.isVirtual) return std::string();
  char mac[3 * KNetworkAdapter::kHardwareAddressSize];
  FingerprintMacText(adapter, mac, sizeof mac);
  return std::string("the fingerprint's MAC, ") + mac + ", is that of a virtual adapter (interface index " +
         std::to_string(adapter->GetIndex()) + ", " + kind.reason +
         "): the fingerprint may change when that adapter goes";
}
