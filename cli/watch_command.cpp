// tallyvar watch: reports the host's address changes and address conflicts as
// they happen, one timestamped line each, until Ctrl-C or the end of standard
// input. Both listeners come from the adapter manager's interface factory, as
// any caller of the library obtains them.
#include <windows.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "cli/lineescape.h"
#include "cli/subcommand.h"
#include "netlib/ipchangelistener.h"
#include "netlib/ipconflictlistener.h"
#include "netlib/networkadaptermanager.h"
#include "win32/uniquehandle.h"

namespace {

// Set by Ctrl-C or the end of standard input.
HANDLE g_stop = nullptr;

BOOL WINAPI OnConsoleControl(DWORD) {
  SetEvent(g_stop);
  return TRUE;
}

DWORD WINAPI ReadUntilEnd(void*) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  char buffer[256];
  DWORD read = 0;
  while (ReadFile(input, buffer, sizeof buffer, &read, nullptr) && read > 0) {
  }
  SetEvent(g_stop);
  return 0;
}

// The handler of both listeners. They call it on their own threads; one lock
// keeps the lines whole and the adapter list consistent.
class WatchPrinter : public IIPChangeListenerHandler, public IIPConflictListenerHandler {
 public:
  WatchPrinter() { adapters_.Refresh(); }

  bool OnAddressChange(IIPChangeListener*) override {
    std::lock_guard<std::mutex> lock(lock_);
    adapters_.Refresh();
    std::string line = "address change:";
    bool any = false;
    for (unsigned a = 0; a < adapters_.GetCount(); ++a) {
      INetworkAdapter* adapter = adapters_.GetAdapter(a);
      for (unsigned i = 0; i < adapter->GetIPAddressCount(); ++i) {
        line += any ? "; " : " ";
        line += Describe(adapter->GetIPAddressText(i), adapter->GetIndex());
        any = true;
      }
    }
    if (!any) line += " no addresses";
    Print(line);
    return true;
  }

  void OnConflictChange(bool conflict, const char* address, unsigned index, IIPConflictListener*) override {
    std::lock_guard<std::mutex> lock(lock_);
    if (!conflict) {
      Print("conflict cleared");
    } else if (address && *address) {
      Print("conflict: " + Describe(address, index));
    } else {
      Print("conflict: an address answered with a hardware address of another length");
    }
  }

  void Print(const std::string& text) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::printf("%04u-%02u-%02u %02u:%02u:%02u %s\n", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                now.wSecond, text.c_str());
    std::fflush(stdout);
  }

 private:
  // "ADDRESS on interface INDEX (DESCRIPTION)", texts escaped for one line.
  std::string Describe(const char* address, unsigned index) {
    INetworkAdapter* adapter = adapters_.FindAdapterByIndex(index);
    const char* description = adapter ? adapter->GetDescription() : "unknown adapter";
    return EscapeText(address ? address : "", EscapeAs::kValue) + " on interface " + std::to_string(index) + " (" +
           EscapeText(description, EscapeAs::kValue) + ")";
  }

  std::mutex lock_;
  KNetworkAdapterManager adapters_;
};

int Watch(CommandContext& context) {
  KernelHandle stop(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  if (!stop) return context.Fail(kExitWatchFailed, "cannot create the stop event");
  g_stop = stop.Get();

  auto* manager = new KNetworkAdapterManager;
  void* change = nullptr;
  void* conflicts = nullptr;
  const bool obtained = manager->GetInterface("IIPChangeListener", &change) == 1 &&
                        manager->GetInterface("IIPConflictListener", &conflicts) == 1;
  manager->Release();
  auto* changeListener = static_cast<IIPChangeListener*>(change);
  auto* conflictListener = static_cast<IIPConflictListener*>(conflicts);

  WatchPrinter printer;
  int result = 0;
  if (!obtained) {
    result = context.Fail(kExitWatchFailed, "the listeners could not be obtained");
  } else if (changeListener->Start(&printer) != 1 || conflictListener->Start(&printer) != 1) {
    result = context.Fail(kExitWatchFailed, "the platform refused the address-change notification");
  } else {
    SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
    // Left blocked in its read when Ctrl-C ends the watch; the process's end
    // ends it.
    KernelHandle reader(CreateThread(nullptr, 0, &ReadUntilEnd, nullptr, 0, nullptr));
    printer.Print("watching address changes and conflicts (Ctrl-C or end of input stops)");
    WaitForSingleObject(g_stop, INFINITE);
    SetConsoleCtrlHandler(&OnConsoleControl, FALSE);
  }
  if (conflictListener) conflictListener->Release();
  if (changeListener) changeListener->Release();
  if (result == 0) printer.Print("stopped");
  return result;
}

}  // namespace

void DeclareWatch(CommandDeclaration& command) {
  command.Summary("report address changes and conflicts until Ctrl-C or end of input");
  command.Describe(
      "Prints a timestamped line for every change of the host's IPv4 addresses\n"
      "(each adapter's addresses, interface index and description afterwards) and\n"
      "for every change of the address-conflict state (the address, interface\n"
      "index and description), until Ctrl-C or the end of standard input.\n");
  command.ExitCodes({kExitWatchFailed});
  command.Example("tallyvar watch   # until Ctrl-C or the end of standard input");
  command.Runs(Watch);
}
