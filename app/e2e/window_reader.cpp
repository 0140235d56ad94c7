// window_reader: reads and presses the fingerprint window from another
// process, as a user or a script on the same desktop would, through plain
// Win32 (FindWindow, EnumChildWindows, WM_GETTEXT, BM_CLICK). Used by the
// end-to-end tests and by scripts/run.
//
//   window_reader read [TIMEOUT_MS]
//       Waits for the window "Host Finger Print" and for the collect flow to
//       finish (the label no longer reads "Gathering fingerprint..."), then
//       prints
//         label: <label text>
//         memo: <line>             one per memo line (CR LF separated)
//         memo-text-ends-with-crlf: yes|no
//         startup-ms: <ms from the window's process start to the result>
//         rect: <left> <top> <right> <bottom>   the window on the screen
//   window_reader click CAPTION [TIMEOUT_MS]
//       Presses the window's button with that caption.
//   window_reader adapters
//       Prints the adapter table: "<index> <type> <address hex>" per adapter.
//
// Exit codes: 0 done, 1 usage, 2 window or control not found in time.
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const wchar_t kWindowCaption[] = L"Host Finger Print";
const char kGathering[] = "Gathering fingerprint...";

std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &text[0], size, nullptr, nullptr);
  return text;
}

// WM_GETTEXT into a buffer filled with junk: a reply that wrote nothing is
// reported, never taken for an empty text.
bool ReadText(HWND window, std::string* text) {
  std::vector<wchar_t> buffer(65536, L'#');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                           SMTO_ABORTIFHUNG, 5000, &copied)) {
    return false;
  }
  if (copied >= buffer.size() || buffer[copied] != L'\0') return false;
  *text = Narrow(std::wstring(buffer.data(), copied));
  return true;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = L"";
  GetClassNameW(window, name, 64);
  return name;
}

struct Controls {
  HWND label = nullptr;
  HWND memo = nullptr;
  std::vector<HWND> buttons;
};

BOOL CALLBACK CollectChild(HWND child, LPARAM context) {
  auto* controls = reinterpret_cast<Controls*>(context);
  const std::wstring cls = ClassOf(child);
  if (lstrcmpiW(cls.c_str(), L"Edit") == 0) {
    controls->memo = child;
  } else if (lstrcmpiW(cls.c_str(), L"Button") == 0) {
    controls->buttons.push_back(child);
  } else if (lstrcmpiW(cls.c_str(), L"Static") == 0 &&
             (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) {
    controls->label = child;
  }
  return TRUE;
}

HWND WaitForWindow(DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    HWND window = FindWindowW(nullptr, kWindowCaption);
    if (window != nullptr) return window;
    if (GetTickCount64() >= end) return nullptr;
    Sleep(10);
  }
}

// Milliseconds since the creation of the process that owns `window`; -1
// when the platform does not tell.
long long MsSinceProcessStart(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return -1;
  FILETIME created, exited, kernel, user, now;
  const BOOL ok = GetProcessTimes(process, &created, &exited, &kernel, &user);
  CloseHandle(process);
  if (!ok) return -1;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER a, b;
  a.LowPart = created.dwLowDateTime;
  a.HighPart = created.dwHighDateTime;
  b.LowPart = now.dwLowDateTime;
  b.HighPart = now.dwHighDateTime;
  return static_cast<long long>((b.QuadPart - a.QuadPart) / 10000);  // 100 ns units
}

int Read(DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  HWND window = WaitForWindow(timeoutMs);
  if (window == nullptr) {
    std::fprintf(stderr, "window not found\n");
    return 2;
  }
  Controls controls;
  std::string label, memo;
  for (;;) {
    controls = Controls();
    EnumChildWindows(window, &CollectChild, reinterpret_cast<LPARAM>(&controls));
    if (controls.label != nullptr && controls.memo != nullptr && ReadText(controls.label, &label) &&
        !label.empty() && label != kGathering && ReadText(controls.memo, &memo)) {
      break;
    }
    if (GetTickCount64() >= end) {
      std::fprintf(stderr, "the collect flow did not finish (label \"%s\")\n", label.c_str());
      return 2;
    }
    Sleep(5);
  }
  const long long elapsed = MsSinceProcessStart(window);
  std::printf("label: %s\n", label.c_str());
  size_t start = 0;
  while (start < memo.size()) {
    size_t stop = memo.find("\r\n", start);
    if (stop == std::string::npos) stop = memo.size();
    std::printf("memo: %s\n", memo.substr(start, stop - start).c_str());
    start = stop + 2;
  }
  const bool endsWithCrlf = memo.size() >= 2 && memo.compare(memo.size() - 2, 2, "\r\n") == 0;
  std::printf("memo-text-ends-with-crlf: %s\n", endsWithCrlf ? "yes" : "no");
  std::printf("startup-ms: %lld\n", elapsed);
  RECT rect;
  GetWindowRect(window, &rect);
  std::printf("rect: %ld %ld %ld %ld\n", rect.left, rect.top, rect.right, rect.bottom);
  return 0;
}

int Click(const char* caption, DWORD timeoutMs) {
  HWND window = WaitForWindow(timeoutMs);
  if (window == nullptr) {
    std::fprintf(stderr, "window not found\n");
    return 2;
  }
  Controls controls;
  EnumChildWindows(window, &CollectChild, reinterpret_cast<LPARAM>(&controls));
  for (HWND button : controls.buttons) {
    std::string text;
    if (ReadText(button, &text) && text == caption) {
      // Posted: the press closes the window, and with it the process that
      // would have to answer a sent message.
      PostMessageW(button, BM_CLICK, 0, 0);
      return 0;
    }
  }
  std::fprintf(stderr, "no button \"%s\"\n", caption);
  return 2;
}

int Adapters() {
  ULONG size = 0;
  std::vector<unsigned char> buffer;
  DWORD rc = GetAdaptersInfo(nullptr, &size);
  while (rc == ERROR_BUFFER_OVERFLOW) {
    buffer.assign(size, 0);
    rc = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
  }
  if (rc != NO_ERROR) {
    std::fprintf(stderr, "GetAdaptersInfo: %lu\n", rc);
    return 2;
  }
  for (auto* a = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()); a != nullptr; a = a->Next) {
    std::printf("%lu %u ", a->Index, a->Type);
    for (UINT i = 0; i < a->AddressLength && i < MAX_ADAPTER_ADDRESS_LENGTH; ++i) std::printf("%02X", a->Address[i]);
    std::printf("\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "read") == 0) {
    return Read(argc >= 3 ? std::strtoul(argv[2], nullptr, 10) : 60000);
  }
  if (argc >= 3 && std::strcmp(argv[1], "click") == 0) {
    return Click(argv[2], argc >= 4 ? std::strtoul(argv[3], nullptr, 10) : 60000);
  }
  if (argc == 2 && std::strcmp(argv[1], "adapters") == 0) return Adapters();
  std::fprintf(stderr, "usage: window_reader read [TIMEOUT_MS] | click CAPTION [TIMEOUT_MS] | adapters\n");
  return 1;
}
