// Activating this host at the vendor's licence desk: its facts gathered and
// sealed as the fingerprint window seals them, posted with the activation
// code (licence/activation.h), and the desk's answer read. The licence that
// comes back is not judged here; the caller checks it and stores it. One
// call does it all, so that the command line and the C interface activate
// alike. Windows only.
#ifndef TALLYVAR_LICENCE_ACTIVATEHOST_H_
#define TALLYVAR_LICENCE_ACTIVATEHOST_H_

#ifdef _WIN32

#include <string>

#include "licence/activation.h"

namespace tallyvar::licence {

enum class HostActivationFailure {
  kNone,         // answer holds the licence
  kServer,       // the server's URL is not one to post to
  kGather,       // the host's facts could not be gathered or sealed
  kUnreachable,  // the desk could not be reached, or did not answer in time
  kRefused,      // the desk refused: answer.error, answer.message
  kMalformed,    // the desk's answer is not one it gives
};

struct HostActivation {
  HostActivationFailure failure = HostActivationFailure::kNone;
  // kServer, kGather, kUnreachable, kMalformed: why, in our words (never
  // the code; the URL only as far as the caller quotes it).
  std::string why;
  ActivationAnswer answer;
};

// Activates this host at the desk at server ("https://HOST[:PORT][/PATH]")
// with code. Gathers strictly, as the window does: a fact that cannot be
// read is kGather, naming it.
HostActivation ActivateThisHost(const std::string& server, const std::string& code);

}  // namespace tallyvar::licence

#endif  // _WIN32

#endif  // TALLYVAR_LICENCE_ACTIVATEHOST_H_
