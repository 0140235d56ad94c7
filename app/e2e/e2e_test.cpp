// The fingerprint window and `tallyvar collect`, end to end, under Wine with
// a real X display (app/e2e/gui-run). The programs under test run as their
// own processes in this prefix; this test only looks from outside: the
// window through Win32 (FindWindow, EnumChildWindows, WM_GETTEXT, BM_CLICK),
// the fingerprint through `tallyvar read`, and the expected facts from the
// Linux host itself (Wine's Z: drive is the Linux root).
//
// Environment: TALLYVAR_E2E_APP (HostFingerPrint.exe) and TALLYVAR_E2E_CLI
// (tallyvar.exe), Linux or Windows paths.
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/e2e/expected_layout.h"
#include "app/e2e/windowprobe.h"
#include "win32/registrykey.h"
#include "win32/testing/host_adapters.h"
#include "win32/testing/linux_host.h"
#include "win32/uniquehandle.h"

namespace {

const char kVersionKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
const unsigned long kWindowTimeoutMs = 90000;
const char kSuccessLabel[] = "Copy the content below to provide the host fingerprint:";

// --- programs ------------------------------------------------------------------

// "/work/x/y.exe" -> "Z:\work\x\y.exe"; Windows paths pass unchanged.
std::string WindowsPath(const char* path) {
  std::string text = path != nullptr ? path : "";
  if (!text.empty() && text[0] == '/') {
    std::replace(text.begin(), text.end(), '/', '\\');
    text = "Z:" + text;
  }
  return text;
}

std::string ProgramFromEnv(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr ? WindowsPath(value) : std::string();
}

struct ProcessResult {
  bool started = false;
  DWORD exitCode = 0;
  std::string out;
  std::string err;
};

void Drain(HANDLE pipe, std::string* into) {
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(pipe, chunk, sizeof(chunk), &got, nullptr) && got > 0) into->append(chunk, got);
}

// Runs `commandLine` with `input` on its standard input and collects its
// standard output and error.
ProcessResult RunProgram(const std::string& commandLine, const std::string& input) {
  ProcessResult result;
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  KernelHandle inRead, inWrite, outRead, outWrite, errRead, errWrite;
  // Each pipe's two ends, owned as soon as they exist.
  auto makePipe = [&inherit](KernelHandle* read, KernelHandle* write) {
    HANDLE r = nullptr, w = nullptr;
    if (!CreatePipe(&r, &w, &inherit, 0)) return false;
    read->Reset(r);
    write->Reset(w);
    return true;
  };
  if (!makePipe(&inRead, &inWrite) || !makePipe(&outRead, &outWrite) || !makePipe(&errRead, &errWrite)) {
    return result;
  }
  SetHandleInformation(inWrite.Get(), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(outRead.Get(), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead.Get(), HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead.Get();
  startup.hStdOutput = outWrite.Get();
  startup.hStdError = errWrite.Get();
  PROCESS_INFORMATION started = {};
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  result.started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                  &started) != 0;
  const KernelHandle process(started.hProcess), thread(started.hThread);
  // The child's ends: closed here so that the pipes end when the child does.
  inRead.Reset();
  outWrite.Reset();
  errWrite.Reset();
  if (result.started) {
    std::thread out(Drain, outRead.Get(), &result.out);
    std::thread err(Drain, errRead.Get(), &result.err);
    DWORD written = 0;
    if (!input.empty()) WriteFile(inWrite.Get(), input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    inWrite.Reset();
    out.join();
    err.join();
    WaitForSingleObject(process.Get(), 60000);
    GetExitCodeProcess(process.Get(), &result.exitCode);
  }
  return result;
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// HostFingerPrint.exe started without pipes, as a user starts it; ended by
// force if a test leaves it running.
class LaunchedWindow {
 public:
  explicit LaunchedWindow(const std::string& program) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    std::vector<char> line(program.begin(), program.end());
    line.push_back('\0');
    PROCESS_INFORMATION started = {};
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
      process_.Reset(started.hProcess);
      thread_.Reset(started.hThread);
    }
  }
  ~LaunchedWindow() {
    if (!process_) return;
    if (WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.Get(), 99);
      WaitForSingleObject(process_.Get(), 10000);
    }
  }
  LaunchedWindow(const LaunchedWindow&) = delete;
  LaunchedWindow& operator=(const LaunchedWindow&) = delete;

  bool started() const { return static_cast<bool>(process_); }
  // The exit code once the process has ended within timeoutMs; -1 otherwise.
  long long WaitForExit(DWORD timeoutMs) {
    if (WaitForSingleObject(process_.Get(), timeoutMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_.Get(), &code);
    return code;
  }

 private:
  KernelHandle process_;
  KernelHandle thread_;
};

// --- the product key -----------------------------------------------------------

// The prefix's DigitalProductId, saved at construction and put back (or
// removed again) at destruction.
class ScopedProductId {
 public:
  ScopedProductId() {
    key_.Create(HKEY_LOCAL_MACHINE, kVersionKey, KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_64KEY);
    DWORD size = 0;
    if (key_.IsOpen() &&
        RegQueryValueExA(key_.Get(), "DigitalProductId", nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
      original_.resize(size);
      hadValue_ =
          RegQueryValueExA(key_.Get(), "DigitalProductId", nullptr, nullptr, original_.data(), &size) == ERROR_SUCCESS;
    }
  }
  ~ScopedProductId() {
    if (!key_.IsOpen()) return;
    if (hadValue_) {
      Set(original_);
    } else {
      Remove();
    }
  }
  ScopedProductId(const ScopedProductId&) = delete;
  ScopedProductId& operator=(const ScopedProductId&) = delete;

  bool Set(const std::vector<unsigned char>& value) {
    return key_.IsOpen() && RegSetValueExA(key_.Get(), "DigitalProductId", 0, REG_BINARY, value.data(),
                                             static_cast<DWORD>(value.size())) == ERROR_SUCCESS;
  }
  bool Remove() {
    if (!key_.IsOpen()) return false;
    const LONG rc = RegDeleteValueA(key_.Get(), "DigitalProductId");
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
  }

 private:
  KRegistryKey key_;
  std::vector<unsigned char> original_;
  bool hadValue_ = false;
};

// A value whose key bytes 52..66 are 0x69, 0x8C, ... and whose byte 66 is
// 0x0C: 12 / 6 = 2 is even (older form), and bit 3 is cleared before the
// key bytes are read.
std::vector<unsigned char> KnownProductId() {
  std::vector<unsigned char> value(164, 0);
  for (int i = 0; i < 15; ++i) value[52 + i] = static_cast<unsigned char>(0x23 * (i + 3));
  value[66] = 0x0C;
  return value;
}

// The published base-24 decoding, written here independently of the probe.
std::string DecodeProductKey(std::vector<unsigned char> value) {
  static const char kAlphabet[] = "BCDFGHJKMPQRTVWXY2346789";
  value.resize(164, 0);
  const int newer = (value[66] / 6) & 1;
  value[66] &= 0xF7;
  std::vector<unsigned> number(value.begin() + 52, value.begin() + 67);
  std::vector<int> digits;
  for (int d = 0; d < 25; ++d) {
    unsigned remainder = 0;
    for (int i = 14; i >= 0; --i) {
      const unsigned v = remainder * 256 + number[i];
      number[i] = v / 24;
      remainder = v % 24;
    }
    digits.push_back(static_cast<int>(remainder));
  }
  std::string text;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) text += kAlphabet[*it];
  if (newer) {
    const int n = digits.back();
    const std::string rest = text.substr(1);
    text = rest.substr(0, n) + "N" + rest.substr(n);
  }
  std::string grouped;
  for (int i = 0; i < 25; i += 5) grouped += (i ? "-" : "") + text.substr(i, 5);
  return grouped;
}

// --- the host, as Linux sees it ------------------------------------------------

// The first interface by Linux interface index that the platform's adapter
// table types as Ethernet (6) and whose address in /sys/class/net is not all
// zero, as 12 upper-case hex digits.
std::string ExpectedMac(std::string* trace) {
  std::map<DWORD, UINT> types;
  HostAdapterTable table;
  for (const IP_ADAPTER_INFO* a : table.records()) types[a->Index] = a->Type;
  std::map<DWORD, std::pair<std::string, std::string>> linux;  // ifindex -> name, address
  WIN32_FIND_DATAA found;
  const FindHandle search(FindFirstFileA("Z:\\sys\\class\\net\\*", &found));
  if (search) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string index = ReadLinuxFile("/sys/class/net/" + name + "/ifindex");
      std::string address = ReadLinuxFile("/sys/class/net/" + name + "/address");
      address.erase(std::remove(address.begin(), address.end(), ':'), address.end());
      std::transform(address.begin(), address.end(), address.begin(), ::toupper);
      if (!index.empty()) linux[std::strtoul(index.c_str(), nullptr, 10)] = {name, address};
    } while (FindNextFileA(search.Get(), &found));
  }
  for (const auto& [index, entry] : linux) {
    *trace += entry.first + " ifindex " + std::to_string(index) + " type " +
              (types.count(index) ? std::to_string(types[index]) : "-") + " " + entry.second + "\n";
  }
  for (const auto& [index, entry] : linux) {
    if (types.count(index) == 0 || types[index] != MIB_IF_TYPE_ETHERNET) continue;
    if (entry.second.find_first_not_of('0') == std::string::npos) continue;
    return entry.second;
  }
  return "<none>";
}

// Seconds between a "yyyymmdd-hhmmss" local time and now; -1 if unreadable.
long long SecondsFromNow(const std::string& date) {
  SYSTEMTIME then = {};
  if (std::sscanf(date.c_str(), "%4hu%2hu%2hu-%2hu%2hu%2hu", &then.wYear, &then.wMonth, &then.wDay, &then.wHour,
                  &then.wMinute, &then.wSecond) != 6) {
    return -1;
  }
  SYSTEMTIME now;
  GetLocalTime(&now);
  FILETIME a, b;
  if (!SystemTimeToFileTime(&then, &a) || !SystemTimeToFileTime(&now, &b)) return -1;
  const long long ta = (static_cast<long long>(a.dwHighDateTime) << 32) | a.dwLowDateTime;
  const long long tb = (static_cast<long long>(b.dwHighDateTime) << 32) | b.dwLowDateTime;
  return std::llabs(tb - ta) / 10000000;
}

// --- the fingerprint ------------------------------------------------------------

// `tallyvar read` of a memo's text: name=value pairs in document order.
std::vector<std::pair<std::string, std::string>> Decode(const std::string& memoText, std::string* error) {
  const ProcessResult read = RunProgram(Quoted(ProgramFromEnv("TALLYVAR_E2E_CLI")) + " read", memoText);
  std::vector<std::pair<std::string, std::string>> keys;
  if (!read.started || read.exitCode != 0) {
    *error = "tallyvar read failed (" + std::to_string(read.exitCode) + "): " + read.err;
    return keys;
  }
  std::istringstream lines(read.out);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t equals = line.find('=');
    if (equals != std::string::npos) keys.emplace_back(line.substr(0, equals), line.substr(equals + 1));
  }
  return keys;
}

std::string Value(const std::vector<std::pair<std::string, std::string>>& keys, const std::string& name) {
  for (const auto& key : keys) {
    if (key.first == name) return key.second;
  }
  return "<missing>";
}

// Checks the five facts of a decoded fingerprint against this host.
void ExpectFactsOfThisHost(const std::vector<std::pair<std::string, std::string>>& keys,
                           const std::vector<unsigned char>& productId) {
  std::vector<std::string> names;
  for (const auto& key : keys) names.push_back(key.first);
  EXPECT_EQ(names, (std::vector<std::string>{"host.fpguid", "host.fpdate", "host.hostname", "host.productkey",
                                             "host.macaddress"}));
  EXPECT_TRUE(std::regex_match(Value(keys, "host.fpguid"),
                               std::regex("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}")))
      << Value(keys, "host.fpguid");
  const long long age = SecondsFromNow(Value(keys, "host.fpdate"));
  EXPECT_TRUE(age >= 0 && age <= 60) << Value(keys, "host.fpdate") << " is " << age << " s from now";
  EXPECT_EQ(Value(keys, "host.hostname"), LinuxHostName());
  EXPECT_EQ(Value(keys, "host.productkey"), DecodeProductKey(productId));
  std::string trace;
  EXPECT_EQ(Value(keys, "host.macaddress"), ExpectedMac(&trace)) << trace;
}

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeProcessDpiAware();
    app = ProgramFromEnv("TALLYVAR_E2E_APP");
    cli = ProgramFromEnv("TALLYVAR_E2E_CLI");
    ASSERT_FALSE(app.empty()) << "TALLYVAR_E2E_APP not set";
    ASSERT_FALSE(cli.empty()) << "TALLYVAR_E2E_CLI not set";
  }
  std::string app, cli;
  ScopedProductId productId;
};

TEST_F(EndToEndTest, WindowShowsTheFingerprintOfThisHostAndDoneExitsWithZero) {
  const std::vector<unsigned char> value = KnownProductId();
  ASSERT_TRUE(productId.Set(value));
  LaunchedWindow launched(Quoted(app));
  ASSERT_TRUE(launched.started());
  WindowState state;
  std::string error;
  ASSERT_TRUE(WaitForResult(kWindowTimeoutMs, &state, &error)) << error;

  EXPECT_EQ(state.label, kSuccessLabel);
  const std::vector<std::string> lines = MemoLines(state.memo);
  ASSERT_EQ(lines.size(), 3u) << state.memo;
  EXPECT_EQ(lines[0], "FINGERPRINT:[");
  EXPECT_EQ(lines[2], "]");
  EXPECT_EQ(state.memo, lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n");
  EXPECT_TRUE(std::regex_match(lines[1], std::regex("[^\\s]+"))) << lines[1];

  const auto keys = Decode(state.memo, &error);
  ASSERT_FALSE(keys.empty()) << error;
  ExpectFactsOfThisHost(keys, value);

  ASSERT_TRUE(ClickButton(state.window, "Done"));
  EXPECT_EQ(launched.WaitForExit(30000), 0);
}

// The window's client area and controls from outside, in the display's
// pixels: at 96 DPI exactly as designed, at another DPI scaled to it.
TEST_F(EndToEndTest, WindowIsLaidOutForTheDisplaysDpi) {
  ASSERT_TRUE(productId.Set(KnownProductId()));
  const int dpi = TestDisplayDpi();
  HDC screen = GetDC(nullptr);
  ASSERT_EQ(GetDeviceCaps(screen, LOGPIXELSY), dpi) << "the display is not at the DPI this run set up";
  ReleaseDC(nullptr, screen);
  const ExpectedLayout* layout = ExpectedLayoutAt(dpi);
  ASSERT_NE(layout, nullptr) << "no layout written down for " << dpi << " DPI";
  LaunchedWindow launched(Quoted(app));
  ASSERT_TRUE(launched.started());
  WindowState state;
  std::string error;
  ASSERT_TRUE(WaitForResult(kWindowTimeoutMs, &state, &error)) << error;
  EXPECT_EQ(state.label, kSuccessLabel);

  RECT client;
  ASSERT_TRUE(GetClientRect(state.window, &client));
  EXPECT_EQ(client.right, layout->clientWidth);
  EXPECT_EQ(client.bottom, layout->clientHeight);
  const std::vector<ChildWindow> children = ChildWindows(state.window);
  const auto find = [&](const char* cls, const char* text, bool icon) -> const ChildWindow* {
    for (const ChildWindow& child : children) {
      if (lstrcmpiA(child.cls.c_str(), cls) == 0 && child.icon == icon && (text == nullptr || child.text == text)) {
        return &child;
      }
    }
    return nullptr;
  };
  const struct {
    const ExpectedPlace& place;
    const ChildWindow* child;
  } places[] = {{layout->image, find("Static", nullptr, true)},
                {layout->memo, find("Edit", nullptr, false)},
                {layout->collect, find("Button", "Collect", false)},
                {layout->done, find("Button", "Done", false)}};
  for (const auto& p : places) {
    ASSERT_NE(p.child, nullptr) << p.place.name;
    const RECT& r = p.child->rect;
    EXPECT_EQ(r.left, p.place.left) << p.place.name;
    EXPECT_EQ(r.top, p.place.top) << p.place.name;
    EXPECT_EQ(r.right - r.left, p.place.width) << p.place.name;
    EXPECT_EQ(r.bottom - r.top, p.place.height) << p.place.name;
    EXPECT_EQ(p.child->visible, p.place.visible) << p.place.name;
  }
  const ChildWindow* label = find("Static", kSuccessLabel, false);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->rect.left, layout->labelLeft);
  EXPECT_EQ(label->rect.top, layout->labelTop);
  EXPECT_LE(label->rect.right, client.right);

  ASSERT_TRUE(ClickButton(state.window, "Done"));
  EXPECT_EQ(launched.WaitForExit(30000), 0);
}

TEST_F(EndToEndTest, WindowNamesTheProductKeyWhenTheRegistryLacksIt) {
  ASSERT_TRUE(productId.Remove());
  LaunchedWindow launched(Quoted(app));
  ASSERT_TRUE(launched.started());
  WindowState state;
  std::string error;
  ASSERT_TRUE(WaitForResult(kWindowTimeoutMs, &state, &error)) << error;
  EXPECT_EQ(state.label, "Information Collect Failed (productkey)");
  EXPECT_EQ(state.memo, "");
  ASSERT_TRUE(ClickButton(state.window, "Done"));
  EXPECT_EQ(launched.WaitForExit(30000), 0);
}

TEST_F(EndToEndTest, CollectCommandPrintsTheMemoLines) {
  const std::vector<unsigned char> value = KnownProductId();
  ASSERT_TRUE(productId.Set(value));
  const ProcessResult collect = RunProgram(Quoted(cli) + " collect", "");
  ASSERT_TRUE(collect.started);
  ASSERT_EQ(collect.exitCode, 0u) << collect.err;
  EXPECT_EQ(collect.err, "");
  std::string text = collect.out;
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  ASSERT_TRUE(std::regex_match(text, std::regex("FINGERPRINT:\\[\n[^\\s]+\n\\]\n"))) << collect.out;
  std::string error;
  const auto keys = Decode(collect.out, &error);
  ASSERT_FALSE(keys.empty()) << error;
  ExpectFactsOfThisHost(keys, value);
}

TEST_F(EndToEndTest, CollectCommandWithoutProductKey) {
  ASSERT_TRUE(productId.Remove());
  const ProcessResult strict = RunProgram(Quoted(cli) + " collect", "");
  EXPECT_EQ(strict.exitCode, 15u);  // a failed gathering
  EXPECT_EQ(strict.out, "");
  std::string err = strict.err;
  err.erase(std::remove(err.begin(), err.end(), '\r'), err.end());
  EXPECT_EQ(err, "tallyvar collect: Information Collect Failed (productkey)\n");

  const ProcessResult lenient = RunProgram(Quoted(cli) + " collect --lenient", "");
  ASSERT_EQ(lenient.exitCode, 0u) << lenient.err;
  std::string error;
  const auto keys = Decode(lenient.out, &error);
  ASSERT_FALSE(keys.empty()) << error;
  EXPECT_EQ(Value(keys, "host.productkey"), "n/a");
  EXPECT_EQ(Value(keys, "host.hostname"), LinuxHostName());
}

// ole32 is loaded when the GUID is made, not at the program's start: a
// system without it (here Wine, told to load no ole32 for tallyvar.exe)
// still runs the program, which names the GUID as the fact that failed.
TEST_F(EndToEndTest, CollectCommandWithoutOle32NamesTheGuid) {
  const char kOverrides[] = "Software\\Wine\\AppDefaults\\tallyvar.exe\\DllOverrides";
  KRegistryKey overrides;
  ASSERT_EQ(overrides.Create(HKEY_CURRENT_USER, kOverrides, KEY_SET_VALUE), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(overrides.Get(), "ole32", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1), ERROR_SUCCESS);
  const ProcessResult strict = RunProgram(Quoted(cli) + " collect", "");
  RegDeleteValueA(overrides.Get(), "ole32");
  ASSERT_TRUE(strict.started);
  EXPECT_EQ(strict.exitCode, 15u);  // a failed gathering
  EXPECT_EQ(strict.out, "");
  std::string err = strict.err;
  err.erase(std::remove(err.begin(), err.end(), '\r'), err.end());
  EXPECT_EQ(err, "tallyvar collect: Information Collect Failed (fpguid)\n");
}

TEST_F(EndToEndTest, CollectCommandRejectsUnknownArguments) {
  const ProcessResult bad = RunProgram(Quoted(cli) + " collect --strict", "");
  EXPECT_EQ(bad.exitCode, 64u);  // a usage error
  EXPECT_EQ(bad.out, "");
  EXPECT_NE(bad.err.find("--strict"), std::string::npos) << bad.err;
}

}  // namespace
