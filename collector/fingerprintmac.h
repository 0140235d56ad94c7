// The rule that picks the adapter whose hardware address becomes the
// fingerprint's macaddress fact: walking the adapters in interface-index
// order, the first Ethernet adapter (type 6) that has a hardware-address text
// and whose eight hardware-address bytes are not all zero. Gathering takes
// the fact through it, and `tallyvar adapters` marks the same adapter.
//
// Beside it, the wider rule by which a licence check on the host accepts a
// MAC (licence/hostfacts.h), and whether the fingerprint's adapter is a
// virtual one (netlib/adapterkind.h).
#ifndef TALLYVAR_COLLECTOR_FINGERPRINTMAC_H_
#define TALLYVAR_COLLECTOR_FINGERPRINTMAC_H_

#include <string>

#include "netlib/adapterkind.h"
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

// Whether a licence check on the host takes `adapter`'s address as one of
// the host's MACs: an Ethernet (type 6) or wireless (type 71) adapter,
// connected or not, whose address is 6 bytes and not all zero. Every
// adapter the fingerprint rule picks with a 6-byte address is one of them.
bool IsHostMacAdapter(INetworkAdapter* adapter);

// Physical or virtual (netlib/adapterkind.h), for an adapter of a
// KNetworkAdapterManager (which knows its PCI location).
KAdapterKind ClassifyManagedAdapter(INetworkAdapter* adapter);

// For the adapter at `position` in the manager's current order (the
// fingerprint's, FingerprintMacPosition): when it is virtual, the warning
// that the fingerprint may change when that adapter goes, in our own words
// (its index, MAC and the reason, never its description); otherwise, and
// for position -1, "". The fingerprint itself is the same either way.
std::string VirtualMacWarning(KNetworkAdapterManager& manager, int position);

#endif  // TALLYVAR_COLLECTOR_FINGERPRINTMAC_H_
