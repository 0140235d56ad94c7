// tallyvar: seals host facts into a fingerprint text and reads such texts
// back (see cli/dispatch.h and cli/commands.h).
#include <exception>
#include <iostream>

#include "cli/commands.h"
#include "cli/dispatch.h"

int main(int argc, char** argv) {
  CommandIo io{std::cin, std::cout, std::cerr};
  try {
    const int code = RunTallyvar(argc, argv, io);
    std::cout.flush();
    return code;
  } catch (const std::exception& e) {  // out of memory: nothing else throws
    std::cerr << "tallyvar: " << e.what() << "\n";
    return 1;
  }
}
