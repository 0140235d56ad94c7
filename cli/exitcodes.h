// The exit codes of every tallyvar subcommand: one table, from which each
// subcommand's --help and the overview take their lines, and which README.md's
// exit-code table repeats (exitcodes_test.cpp compares the two).
//
// A number means one condition wherever it appears: 1 is only ever the answer
// "no", 2-9 only the container's reading codes, 64 only a usage error. A
// subcommand lists in its help the codes it can end with.
//
// 20-28 and 31-34 belong to the licence subcommands, 40-45 to the register's,
// 50-52 to activate's.
#ifndef TALLYVAR_CLI_EXITCODES_H_
#define TALLYVAR_CLI_EXITCODES_H_

#include <cstddef>

#include "container/klicencefile.h"

enum ExitCode : int {
  kExitOk = 0,
  // The question was answered "no": diff's keys differ, match's machines do
  // not match, validate's text is not valid.
  kExitNo = 1,
  // 2-9: the container's result codes (KLicenceCode), its text on the error
  // stream: a sealed text or its file could not be read.
  kExitCodecError = kLicenceCodecError,
  kExitCrcError = kLicenceCrcError,
  kExitWrongMarkers = kLicenceWrongHeaderOrTailer,
  kExitInvalidFileName = kLicenceInvalidFileName,
  kExitUnreadable = kLicenceFileAccessDenied,
  kExitXmlError = kLicenceXmlParsingError,
  kExitNoSuchKey = kLicenceKeyDoesNotExist,
  kExitNoSuchFile = kLicenceFileDoesNotExist,
  kExitBatchFailed = 10,
  kExitWriteError = 11,
  kExitBadInput = 12,
  kExitBadAddress = 13,
  kExitUnknownAdapter = 14,
  kExitGatherFailed = 15,
  kExitBadConfiguration = 16,
  kExitApplyFailed = 17,
  kExitWatchFailed = 18,
  kExitOutOfMemory = 19,
  kExitLicenceUnreadable = 20,
  kExitLicenceForged = 21,
  kExitLicenceProduct = 22,
  kExitLicenceNotYet = 23,
  kExitLicenceExpired = 24,
  kExitLicenceMachine = 25,
  kExitKey = 26,
  kExitExists = 27,
  kExitLicenceTerms = 28,
  kExitNoSettings = 30,
  kExitLicenceRevoked = 31,
  kExitLicenceKey = 32,
  kExitClockSetBack = 33,
  kExitRevocationList = 34,
  kExitRegister = 40,
  kExitRegisterRecord = 41,
  kExitAmbiguous = 42,
  kExitSeatLimit = 43,
  kExitTransferRefused = 44,
  kExitServe = 45,
  kExitUnreachable = 50,
  kExitDeskRefused = 51,
  kExitDeskAnswer = 52,
  kExitUsage = 64,  // EX_USAGE
};

struct ExitCodeEntry {
  int code;
  const char* name;     // one word, for scripts and the README
  const char* meaning;  // one line
};

// Every exit code, in increasing order.
extern const ExitCodeEntry kExitCodes[];
extern const size_t kExitCodeCount;

// The entry of code, or null for a code not in the table.
const ExitCodeEntry* FindExitCode(int code);

// The exit code of a container result (KLicenceCode): the one place where
// the container's codes become the command line's (2-9 keep their numbers;
// success is 0). Every command that ends with a container's result ends
// through this.
int ExitCodeOfContainer(int containerCode);

#endif  // TALLYVAR_CLI_EXITCODES_H_
