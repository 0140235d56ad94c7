// The program the netsh back-end runs for every command: the full path of
// netsh.exe in the system folder (GetSystemDirectoryA), so that a netsh.exe
// planted in the application's or the current folder is never run. Empty
// when the system folder cannot be found; nothing is run then.
//
// netshprogram.cpp is the only definition any product links. The back-end's
// tests link a definition of their own in its place that names a stand-in
// program; there is no setting that changes the path at run time.
#ifndef TALLYVAR_NETLIB_NETSHPROGRAM_H_
#define TALLYVAR_NETLIB_NETSHPROGRAM_H_

#include "foundation/kstring.h"

void GetNetshProgram(KString& path);

#endif  // TALLYVAR_NETLIB_NETSHPROGRAM_H_
