// Subcommands that exist only in the Windows build. Each lives in its own
// file and writes to the console itself; it returns the process exit code.
#ifndef TALLYVAR_CLI_WINDOWS_COMMANDS_H_
#define TALLYVAR_CLI_WINDOWS_COMMANDS_H_

#ifdef _WIN32
int RunAdapters(int argc, char** argv);
int RunCollect(int argc, char** argv);
int RunIpconfig(int argc, char** argv);
int RunWatch(int argc, char** argv);
#endif

#endif  // TALLYVAR_CLI_WINDOWS_COMMANDS_H_
