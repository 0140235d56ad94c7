// The tallyvar command line: picks a registered subcommand and runs it.
//
//   tallyvar --help | -h | help the overview, exit 0
//   tallyvar --version | -V     "tallyvar VERSION (sealing settings XXXXXXXX)",
//                               exit 0; XXXXXXXX names the settings file
//   tallyvar help SUBCOMMAND    the same as tallyvar SUBCOMMAND --help
//   tallyvar SUBCOMMAND ARGS    the subcommand's exit code (cli/exitcodes.h)
//   anything else               a message on the error stream (with the
//                               nearest subcommand for a mistyped one), exit 64
#ifndef TALLYVAR_CLI_DISPATCH_H_
#define TALLYVAR_CLI_DISPATCH_H_

struct CommandIo;

// argv[0] is the program name, as main receives it.
int RunTallyvar(int argc, char** argv, CommandIo& io);

#endif  // TALLYVAR_CLI_DISPATCH_H_
