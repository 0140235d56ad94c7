// tallyvar: seals host facts into a fingerprint text and reads such texts
// back (see cli/dispatch.h and cli/commands.h).
#include <cstdio>
#include <exception>
#include <iostream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "cli/commands.h"
#include "cli/dispatch.h"

int main(int argc, char** argv) {
#ifdef _WIN32
  // Standard input is read as bytes, as on other systems: text mode would end
  // it at a Ctrl-Z byte. Line ends ("\r\n" included) are the commands' concern.
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  CommandIo io{std::cin, std::cout, std::cerr};
  try {
    const int code = RunTallyvar(argc, argv, io);
    // The subcommands on streams check their own output; this catches what
    // the ones writing to the console themselves left unwritten.
    std::cout.flush();
    if (code != kExitWriteError && (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout))) {
      std::cerr << "tallyvar: the output could not be written\n";
      return kExitWriteError;
    }
    return code;
  } catch (const std::exception& e) {  // out of memory: nothing else throws
    std::cerr << "tallyvar: " << e.what() << "\n";
    return 1;
  }
}
