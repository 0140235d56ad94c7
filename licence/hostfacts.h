// The identity facts of the host this program runs on, gathered as the
// fingerprint window gathers them (strict: the first fact that cannot be read
// fails the whole). Windows only.
#ifndef TALLYVAR_LICENCE_HOSTFACTS_H_
#define TALLYVAR_LICENCE_HOSTFACTS_H_

#ifdef _WIN32

#include <string>

#include "licence/identity.h"

// True with *facts = every gathered fact under its fingerprint name
// ("host.hostname", ...). False with *failedFact = the name of the fact that
// could not be read.
bool GatherHostFacts(Facts* facts, std::string* failedFact);

#endif  // _WIN32

#endif  // TALLYVAR_LICENCE_HOSTFACTS_H_
