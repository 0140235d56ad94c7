// The identity facts of the host this program runs on, gathered as the
// fingerprint window gathers them, except that a fact the host cannot read
// does not fail the whole: it is left out, and a licence judges it as a fact
// that is missing (it counts against the licence's tolerance). An undocked
// laptop or a host with no Ethernet adapter thus still verifies a licence
// that tolerates its missing MAC. Windows only.
#ifndef TALLYVAR_LICENCE_HOSTFACTS_H_
#define TALLYVAR_LICENCE_HOSTFACTS_H_

#ifdef _WIN32

#include <string>

#include "licence/identity.h"

namespace tallyvar::licence {

// True with *facts = every fact that could be read, under its fingerprint
// name ("host.hostname", ...). False, with *facts empty, when not one
// identity fact could be read; *unreadable then names them ("host.hostname,
// host.productkey, host.macaddress").
bool GatherHostFacts(Keys* facts, std::string* unreadable);

}  // namespace tallyvar::licence

#endif  // _WIN32

#endif  // TALLYVAR_LICENCE_HOSTFACTS_H_
