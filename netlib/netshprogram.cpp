#include "netlib/netshprogram.h"

#include <windows.h>

void GetNetshProgram(KString& path) {
  path.Clear();
  char folder[MAX_PATH];
  const UINT length = GetSystemDirectoryA(folder, sizeof folder);
  if (length == 0 || length >= sizeof folder) return;
  path.Assign(folder);
  path += "\\netsh.exe";
}
