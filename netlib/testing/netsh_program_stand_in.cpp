// Linked into the netsh back-end's tests in place of netshprogram.cpp: every
// command the back-end runs goes to the stand-in.
#include "netlib/netshprogram.h"
#include "netlib/testing/stand_in.h"

void GetNetshProgram(KString& path) { path.Assign(StandInProgramPath().c_str()); }
