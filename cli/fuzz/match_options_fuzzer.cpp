// Fuzz target for "tallyvar match": its options and the candidate's date. The
// first input line is the candidate's host.fpdate (the customer's text), every
// further line one argument before the two files. The command must end in 0 or
// 1 with a verdict as its last line, or in 64 with nothing printed (with
// --json among the options: one line, the failure's object); or, when
// the arguments name another --mode or --key, in a reading code (2-9) with
// nothing printed, since both files are sealed with the defaults; never
// otherwise. Whatever the arguments hold, the error stream holds no control
// byte but the line feed: every echoed value is escaped.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/dispatch.h"
#include "cli/exitcodes.h"
#include "cli/subcommand.h"
#include "container/klicencefile.h"

namespace {

std::string Sealed(const std::string& date) {
  KLicenceFile sealer("", nullptr, 1);
  sealer.SetKey("host.fpguid", "{2F1A9C3E-7B44-4D2A-9E61-0C5B8D7F3A12}");
  sealer.SetKey("host.fpdate", date.c_str());
  sealer.SetKey("host.hostname", "WS-01");
  sealer.SetKey("host.productkey", "BCDFG-HJKMP-QRTVW-XY234-6789B");
  sealer.SetKey("host.macaddress", "00-1A-2B-3C-4D-5E");
  char* text = nullptr;
  if (sealer.Serialize(&text) != kLicenceSuccess) std::abort();
  std::string sealed(text);
  delete[] text;
  return sealed;
}

void Write(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = std::filesystem::temp_directory_path().string() + "/";
  static const std::string reference = folder + "tallyvar_match_fuzz_reference",
                           candidate = folder + "tallyvar_match_fuzz_candidate";
  static const bool written = (Write(reference, Sealed("20261215-105145")), true);
  (void)written;

  std::vector<std::string> lines;
  std::string line;
  std::istringstream text(std::string(reinterpret_cast<const char*>(data), size));
  while (std::getline(text, line)) lines.push_back(line);
  if (lines.empty() || lines[0].find('\0') != std::string::npos) return 0;
  Write(candidate, Sealed(lines[0]));

  std::vector<std::string> args = {"tallyvar", "match"};
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].find('\0') != std::string::npos) return 0;  // no argv holds one
    args.push_back(lines[i]);
  }
  args.insert(args.end(), {"--", reference, candidate});
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(&arg[0]);
  std::istringstream in;
  std::ostringstream out, err;
  CommandIo io{in, out, err};
  const int code = RunTallyvar(static_cast<int>(argv.size()), argv.data(), io);
  const std::string printed = out.str();
  for (const char c : err.str())
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F) std::abort();
  // --json among the options: a usage error is one object on the output.
  bool jsonAsked = false;
  for (size_t i = 1; i < lines.size() && lines[i] != "--"; ++i) jsonAsked = jsonAsked || lines[i] == "--json";
  if (code == kExitUsage && jsonAsked) {
    if (printed.compare(0, 36, "{\"status\":\"usage\",\"code\":64,\"error\":") != 0) std::abort();
    if (printed.find('\n') != printed.size() - 1) std::abort();  // one line
  } else if (code == kExitUsage || (code >= kExitCodecError && code <= kExitNoSuchFile)) {
    if (!printed.empty()) std::abort();
  } else if (code == kExitOk || code == kExitNo) {
    if (printed.empty() || printed.back() != '\n') std::abort();
    const bool json = printed[0] == '{';
    const size_t last = printed.rfind('\n', printed.size() - 2);
    const std::string verdict = printed.substr(last == std::string::npos ? 0 : last + 1);
    if (!json && verdict.compare(0, 9, "verdict  ") != 0) std::abort();
    if (json && printed.find('\n') != printed.size() - 1) std::abort();  // one line
    if (!json && verdict.compare(9, 5, "match") == 0 && code != kExitOk) std::abort();
  } else if (code != kExitWriteError) {
    std::abort();
  }
  return 0;
}
