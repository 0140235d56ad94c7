// The rule that picks the adapter whose hardware address becomes the
// fingerprint's macaddress fact: walking the adapters in interface-index
// order, the first Ethernet adapter (type 6) that has a hardware-address text
// and whose eight hardware-address bytes are not all zero. Gathering takes
// the fact through it, and `tallyvar adapters` marks the same adapter.
#ifndef TALLYVAR_COLLECTOR_FINGERPRINTMAC_H_
#define TALLYVAR_COLLECTOR_FINGERPRINTMAC_H_

#include "netlib/networkadaptermanager.h"

// What the rule says of one adapter, on its own.
enum class KMacVerdict {
  kQualifies,       // an Ethernet adapter with a non-zero address
  kNotEthernet,     // type other than 6
  kNoAddressText,   // no hardware-address text to store
  kAllZero,         // all eight address bytes zero
};

KMacVerdict JudgeMacAdapter(INetworkAdapter* adapter);

// Refreshes `manager` from the adapter table and sorts it into the order the
// rule walks. Refresh's result: 1 when the table was read.
int RefreshInMacOrder(KNetworkAdapterManager& manager);

// Position, in the manager's current order, of the first adapter that
// qualifies; -1 when none does.
int FingerprintMacPosition(KNetworkAdapterManager& manager);

// The fact's value for `adapter`: its hardware-address text without the
// spaces ("00 1A 2B" gives "001A2B"), into buffer[size], terminated.
void FingerprintMacText(INetworkAdapter* adapter, char* buffer, int size);

#endif  // TALLYVAR_COLLECTOR_FINGERPRINTMAC_H_
