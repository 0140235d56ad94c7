#include "collector/fingerprintmac.h"

#include "collector/hostprobes.h"

namespace {

// The IP Helper adapter type of Ethernet (MIB_IF_TYPE_ETHERNET).
const unsigned kEthernetType = 6;

}  // namespace

KMacVerdict JudgeMacAdapter(INetworkAdapter* adapter) {
  if (adapter->GetType() != kEthernetType) return KMacVerdict::kNotEthernet;
  const char* text = adapter->GetHardwareAddressText();
  const unsigned char* bytes = adapter->GetHardwareAddress();
  // An empty text would store an empty MAC: treated as absent.
  if (text == nullptr || *text == '\0' || bytes == nullptr) return KMacVerdict::kNoAddressText;
  // Every adapter carries eight address bytes, unused ones zero.
  for (unsigned b = 0; b < KNetworkAdapter::kHardwareAddressSize; ++b) {
    if (bytes[b] != 0) return KMacVerdict::kQualifies;
  }
  return KMacVerdict::kAllZero;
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
