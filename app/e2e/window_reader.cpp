// window_reader: reads and presses the fingerprint window from another
// process (scripts/run, scripts/screenshot).
//
//   window_reader read [TIMEOUT_MS]
//       Waits for the window "Host Finger Print" and for its collect flow to
//       finish, then prints
//         label: <label text>
//         memo: <line>                      one per memo line
//         startup-ms: <ms from the window's process start to now>
//         seen-at-unix-ms: <when the result was seen, ms since 1970 UTC>
//         rect: <left> <top> <right> <bottom>   the window on the screen,
//                                               in the display's pixels
//   window_reader click CAPTION [TIMEOUT_MS]
//       Presses the window's button with that caption.
//
// Exit codes: 0 done, 1 usage, 2 window, flow or button not there in time.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/e2e/windowprobe.h"
#include "win32/processclock.h"

namespace {

const unsigned long kDefaultTimeoutMs = 60000;

int Read(unsigned long timeoutMs) {
  WindowState state;
  std::string error;
  if (!WaitForResult(timeoutMs, &state, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  const long long elapsed = MsSinceProcessStart(state.window);
  // 11644473600 s lie between 1601 and 1970.
  const long long unixMs = static_cast<long long>(NowMs()) - 11644473600000LL;
  std::printf("label: %s\n", state.label.c_str());
  for (const std::string& line : MemoLines(state.memo)) std::printf("memo: %s\n", line.c_str());
  std::printf("startup-ms: %lld\n", elapsed);
  std::printf("seen-at-unix-ms: %lld\n", unixMs);
  std::printf("rect: %ld %ld %ld %ld\n", state.rect.left, state.rect.top, state.rect.right, state.rect.bottom);
  return 0;
}

int Click(const char* caption, unsigned long timeoutMs) {
  HWND window = WaitForFingerprintWindow(timeoutMs);
  if (window == nullptr || !ClickButton(window, caption)) {
    std::fprintf(stderr, "no window with a button \"%s\"\n", caption);
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  MakeProcessDpiAware();  // the rectangle in real pixels, at any display scale
  if (argc >= 2 && std::strcmp(argv[1], "read") == 0) {
    return Read(argc >= 3 ? std::strtoul(argv[2], nullptr, 10) : kDefaultTimeoutMs);
  }
  if (argc >= 3 && std::strcmp(argv[1], "click") == 0) {
    return Click(argv[2], argc >= 4 ? std::strtoul(argv[3], nullptr, 10) : kDefaultTimeoutMs);
  }
  std::fprintf(stderr, "usage: window_reader read [TIMEOUT_MS] | click CAPTION [TIMEOUT_MS]\n");
  return 1;
}
