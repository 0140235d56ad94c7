// The portable subcommands of the tallyvar command line, on caller-supplied
// streams so that they run in-process in tests.
//
// Exit codes: 0 success; the container's result code (its display text on
// the error stream) when sealing or reading fails; 1 for a usage error (its
// message on the error stream); kExitBatchFailed and kExitWriteError below.
// Nothing reaches the output stream unless the command succeeds (diff: unless
// both texts were read; read --each: one result per text).
//
// Names and values are printed escaped (cli/keyoutput.h), so that nothing a
// text holds can break a line or pass for the command's own output.
#ifndef TALLYVAR_CLI_COMMANDS_H_
#define TALLYVAR_CLI_COMMANDS_H_

#include <iosfwd>

// read --each: at least one text could not be read (each says why).
const int kExitBatchFailed = 10;
// The output could not be written (a full disk, a closed pipe); a message on
// the error stream. Every subcommand ends with it when its output fails.
const int kExitWriteError = 11;

struct CommandIo {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
};

// argv[0] is the subcommand's own name.

// seal [--mode N] [--key TEXT]: name=value lines from in (the name ends at
// the first '='; a '\r' before the line break is dropped; empty lines are
// skipped; names and values are unescaped with UnescapeText) stored in
// order, then the sealed text and a newline on out. No pairs: 1. A line
// without '=', with an invalid escape or with a NUL byte: 1.
int RunSeal(int argc, char** argv, CommandIo& io);

// read [--mode N] [--key TEXT] [--xml | --json] [--each]: one sealed text
// from in (see ExtractSealedText), printed as name=value lines in document
// order, as the XML document with --xml, or as one JSON object with --json.
// --each reads one text per line, any number of them, and prints one result
// per text (the usage text gives the forms); kExitBatchFailed when any text
// failed.
int RunRead(int argc, char** argv, CommandIo& io);

// diff [--mode N] [--key TEXT] FILE1 FILE2: one line per key,
//   "  name=value"       the same in both
//   "~ name=old -> new"  changed
//   "- name=value"       only in FILE1 (removed)
//   "+ name=value"       only in FILE2 (added)
// FILE1's keys first in its order, then FILE2's new keys in theirs.
// 0 when every key is the same, 1 when any differs, the container's code when
// a text cannot be read (9 for a missing file, 6 for an unreadable one).
int RunDiff(int argc, char** argv, CommandIo& io);

#endif  // TALLYVAR_CLI_COMMANDS_H_
