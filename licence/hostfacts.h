// The identity facts of the host this program runs on, gathered as the
// fingerprint window gathers them, except that a fact the host cannot read
// does not fail the whole: it is left out, and a licence judges it as a fact
// that is missing (it counts against the licence's tolerance). An undocked
// laptop or a host with no Ethernet adapter thus still verifies a licence
// that tolerates its missing MAC. Beside the facts, the MAC of every adapter
// the host has (licence/hostmacs.h), any of which a licence's host.macaddress
// may match. Windows only.
#ifndef TALLYVAR_LICENCE_HOSTFACTS_H_
#define TALLYVAR_LICENCE_HOSTFACTS_H_

#ifdef _WIN32

#include <string>

#include "licence/hostmacs.h"

namespace tallyvar::licence {

// True with host->facts = every fact that could be read, under its
// fingerprint name ("host.hostname", ...), and host->macs = the MAC of every
// Ethernet or wireless adapter with a non-zero 6-byte address, connected or
// not (collector/fingerprintmac.h): the fingerprint's adapter first, then the
// others by interface index. False, with both empty, when not one identity
// fact could be read (a host with some adapter's MAC has its MAC);
// *unreadable then names them ("host.hostname, host.productkey,
// host.macaddress").
bool GatherHostFacts(HostFacts* host, std::string* unreadable);

}  // namespace tallyvar::licence

#endif  // _WIN32

#endif  // TALLYVAR_LICENCE_HOSTFACTS_H_
