// Fuzz target for "tallyvar read": the input is standard input in any form
// (bare text, the window's three lines, a byte-order mark, UTF-16, white
// space, garbage). The command must end in 0 or a reading code, with nothing
// on standard output unless it succeeded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "cli/dispatch.h"
#include "cli/exitcodes.h"
#include "cli/subcommand.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::ostringstream out, err;
  CommandIo io{in, out, err};
  char program[] = "tallyvar", name[] = "read";
  char* argv[] = {program, name};
  const int code = RunTallyvar(2, argv, io);
  if (code < kExitOk || code > kExitNoSuchFile || code == kExitNo) std::abort();
  if (code != kExitOk && (!out.str().empty() || err.str().empty())) std::abort();
  return 0;
}
