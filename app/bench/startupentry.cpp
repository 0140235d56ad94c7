// The phases build's entry point (linked with -e): marks "entry", the moment
// the loader hands over after mapping the program and every DLL it imports
// and running their initialisation, then starts the C runtime as the normal
// entry point would. The runtime then runs the C++ constructors, the first
// of which marks "runtime-started", and calls WinMain.
#include "app/bench/startupphases.h"

extern "C" int WinMainCRTStartup();

extern "C" int PhasedStartup() {
  TALLYVAR_PHASE("entry");
  return WinMainCRTStartup();
}

namespace {

// Priority 101 runs before every other constructor of the program and of
// the C++ library linked into it.
__attribute__((constructor(101))) void MarkRuntimeStarted() { TALLYVAR_PHASE("runtime-started"); }

}  // namespace
