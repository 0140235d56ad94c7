// tallyvar: seals host facts into a fingerprint text and reads such texts
// back (see cli/dispatch.h and cli/subcommand.h).
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <streambuf>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include "cli/dispatch.h"
#include "cli/exitcodes.h"
#include "cli/subcommand.h"

namespace {

// Standard input read straight from its descriptor, so that a read error (a
// directory, a closed descriptor) is one: it throws from underflow, which
// the reading stream turns into badbit, where the C library's stream would
// report a plain end of input.
class StandardInput : public std::streambuf {
 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    for (;;) {
#ifdef _WIN32
      const int got = _read(0, buffer_, sizeof buffer_);
#else
      const ssize_t got = ::read(0, buffer_, sizeof buffer_);
      if (got < 0 && errno == EINTR) continue;
#endif
      if (got < 0) throw std::ios_base::failure("standard input could not be read");
      if (got == 0) return traits_type::eof();
      setg(buffer_, buffer_, buffer_ + got);
      return traits_type::to_int_type(*gptr());
    }
  }

 private:
  char buffer_[64 * 1024];
};

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // Standard input is read as bytes, as on other systems: text mode would end
  // it at a Ctrl-Z byte. Line ends ("\r\n" included) are the commands' concern.
  _setmode(_fileno(stdin), _O_BINARY);
#else
  // A closed pipe makes a write fail, and the command ends with the output
  // error as on Windows, instead of the signal ending the process.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  StandardInput input;
  std::istream in(&input);
#ifdef _WIN32
  CommandIo io{in, std::cout, std::cerr, _isatty(0) != 0};
#else
  CommandIo io{in, std::cout, std::cerr, isatty(0) != 0};
#endif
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
    return kExitOutOfMemory;
  }
}
