// What a licence's identity facts are judged against: a machine's facts and,
// on the host itself, the MAC of every adapter it has.
//
// A fingerprint carries one MAC, that of the first Ethernet adapter by
// interface index. On a real machine that choice moves whenever an adapter
// with a lower index appears (a VPN client, a hypervisor's or container's
// virtual switch), and then the machine would look like another one. So a
// check on the host itself takes host.macaddress as the same when the
// licence's digest equals the digest of ANY of the host's adapters' MACs
// (licence/hostfacts.h gathers them). Against a fingerprint, which holds
// one MAC, only that MAC counts. Portable.
#ifndef TALLYVAR_LICENCE_HOSTMACS_H_
#define TALLYVAR_LICENCE_HOSTMACS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "licence/identity.h"
#include "licence/licencetext.h"

namespace tallyvar::licence {

// One adapter of the host, as a licence check names it.
struct AdapterMac {
  std::string mac;          // as a fingerprint holds a MAC: 12 upper-case hex digits
  unsigned index = 0;       // the interface index
  std::string description;  // the platform's text: outside text, escape it to print
};

struct HostFacts {
  HostFacts() = default;
  // A fingerprint's facts: its own MAC is the only one. Implicit, so that
  // a fingerprint's Keys serve wherever a machine's facts are asked for.
  HostFacts(Keys keys) : facts(std::move(keys)) {}

  Keys facts;
  // The host's adapters' MACs, the fingerprint's adapter first; empty for a
  // fingerprint.
  std::vector<AdapterMac> macs;
};

// The position of host.macaddress in kIdentityFacts.
constexpr size_t kMacFact = 2;

// How identity fact kIdentityFacts[fact] of `host` compares with the
// licence's digest of it (the licence's salt and digests in `terms`): the
// same when the digest equals the digest of the host's value of the fact, or
// for host.macaddress of any of host.macs. A host that has some MAC has the
// fact. *matched is set to the adapter whose MAC matched, else left alone.
FactState JudgeHostFact(const LicenceTerms& terms, size_t fact, const HostFacts& host,
                        std::optional<AdapterMac>* matched);

}  // namespace tallyvar::licence

#endif  // TALLYVAR_LICENCE_HOSTMACS_H_
