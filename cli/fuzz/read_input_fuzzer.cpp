// Fuzz target for "tallyvar read": the input is standard input in any form
// (bare text, the window's three lines, white space, garbage). The command
// must end in 0 or a container code, with nothing on standard output unless
// it succeeded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "cli/commands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::ostringstream out, err;
  CommandIo io{in, out, err};
  char name[] = "read";
  char* argv[] = {name};
  const int code = RunRead(1, argv, io);
  if (code < 0 || code > 9) std::abort();
  if (code != 0 && (!out.str().empty() || err.str().empty())) std::abort();
  return 0;
}
