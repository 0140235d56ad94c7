// HostFingerPrint.exe: the fingerprint window. It takes no arguments, reads
// no configuration, writes no file, and exits with 0 in every case.
#include <windows.h>

#include <exception>
#include <stdexcept>

#include "app/bench/startupphases.h"
#include "app/forms/tapplication.h"
#include "app/kmainwindow.h"

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*commandLine*/,
                   int /*show*/) {
  TALLYVAR_PHASE("winmain");
  TApplication application;
  try {
    Application->Initialize();
    TALLYVAR_PHASE("common-controls");
    Application->SetMainFormOnTaskBar(true);
    Application->SetTitle("Brisvel Tallyvar");
    Application->CreateForm(MainWindow);
    TALLYVAR_PHASE("form-created");
    Application->Run();
  } catch (const std::exception& error) {
    Application->ShowException(error);
  } catch (...) {
    // Not an exception object: shown as an exception without a message.
    Application->ShowException(std::runtime_error(""));
  }
  return 0;
}
