// Pieces that every stream subcommand shares: its option handling, its error
// messages, writing its output, and reading a file operand.
#ifndef TALLYVAR_CLI_SUBCOMMAND_H_
#define TALLYVAR_CLI_SUBCOMMAND_H_

#include <cstddef>
#include <string>

#include "cli/options.h"
#include "cli/readsealed.h"

struct CommandIo;

// "tallyvar COMMAND: message" and a pointer to the help on the error stream;
// returns 1, the usage error's exit code.
int UsageError(CommandIo& io, const char* command, const std::string& message);

// The container code's display text on the error stream; returns code.
int Failure(CommandIo& io, int code);

// Writes text to the output and makes sure it left: false, with the message
// on the error stream, when it could not be written.
bool Put(CommandIo& io, const char* command, const std::string& text);

// Parses the options of the given set and checks that exactly `operands`
// operands came; prints the usage for --help (which takes no operands, so a
// file named "--help" cannot end a comparison with 0). Returns -1 to go on,
// or the exit code to stop with.
int Prepare(int argc, char** argv, OptionSet set, const char* usage, size_t operands,
            CommandIo& io, CommandOptions* options);

// Reads a whole file, bounded by kMaxInputBytes: 0, 9 (no such file), 6
// (cannot be read) or 2 (longer than any sealed text).
int ReadFile(const char* path, std::string* text);

// Reads the sealed texts of the two file operands of a comparison into
// keys[0] and keys[1]. Returns 0, or the code of the first file that could
// not be read or judged (ReadFile's codes, then the reader's), with *failed
// set to that file's index.
int ReadOperandPair(const CommandOptions& options, Keys keys[2], int* failed);

#endif  // TALLYVAR_CLI_SUBCOMMAND_H_
