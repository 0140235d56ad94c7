// Fuzz target for "tallyvar seal": the input is its standard input, name=value
// lines with their escapes. The command must end in 0, 2 (too large) or 12
// (not a name=value list), printing only on success; and what it seals must
// read back, and the lines read print must seal to the same text again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cli/dispatch.h"
#include "cli/exitcodes.h"
#include "cli/subcommand.h"

namespace {

int Run(const char* subcommand, const std::string& input, std::string* out) {
  std::istringstream in(input);
  std::ostringstream output, err;
  CommandIo io{in, output, err};
  std::string program = "tallyvar", name = subcommand;
  char* argv[] = {&program[0], &name[0]};
  const int code = RunTallyvar(2, argv, io);
  *out = output.str();
  if (code != kExitOk && (!out->empty() || err.str().empty())) std::abort();
  return code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string sealed, lines, again;
  const int code = Run("seal", std::string(reinterpret_cast<const char*>(data), size), &sealed);
  if (code != kExitOk && code != kExitCodecError && code != kExitBadInput) std::abort();
  if (code != kExitOk) return 0;
  if (sealed.empty() || sealed.find('\n') != sealed.size() - 1) std::abort();  // one line
  if (Run("read", sealed, &lines) != kExitOk) std::abort();
  if (Run("seal", lines, &again) != kExitOk || again != sealed) std::abort();
  return 0;
}
