#include "cli/exitcodes.h"

// The meanings of 2-9 start with the container's own text of the code
// (LicenceCodeText), which is what the error stream shows.
const ExitCodeEntry kExitCodes[] = {
    {kExitOk, "ok", "success"},
    {kExitNo, "no", "the answer is no: diff's keys differ, match's machines differ, validate's text is not valid"},
    {kExitCodecError, "codec", "Codec Error: no sealed text, or one of another mode or key, or an input too large"},
    {kExitCrcError, "crc", "CRC Error: the text was changed or copied wrongly"},
    {kExitWrongMarkers, "markers", "Wrong Header Or Tailer: the sealed document's markers are missing"},
    {kExitInvalidFileName, "file-name", "Invalid File Name"},
    {kExitUnreadable, "unreadable", "File Access Denied or No Data: a file or standard input could not be read"},
    {kExitXmlError, "document", "XML Parsing Error: the sealed document is not one that sealing writes"},
    {kExitNoSuchKey, "no-key", "Key doesn't exist"},
    {kExitNoSuchFile, "no-file", "File doesn't exist"},
    {kExitBatchFailed, "batch", "read --each or several FILEs: at least one text could not be read (each says why)"},
    {kExitWriteError, "output", "the output could not be written (a full disk, a closed pipe)"},
    {kExitBadInput, "input", "seal: standard input is no list of name=value lines"},
    {kExitBadAddress, "address", "ipconfig: an address, mask, gateway or DNS text is not valid"},
    {kExitUnknownAdapter, "adapter", "there is no such adapter"},
    {kExitGatherFailed, "gather", "the host's facts or its adapter table could not be read"},
    {kExitBadConfiguration, "configuration", "ipconfig: the chosen back-end cannot apply this configuration whole"},
    {kExitApplyFailed, "apply", "ipconfig: the system refused the change"},
    {kExitWatchFailed, "watch", "watch: the address notifications could not be started"},
    {kExitOutOfMemory, "memory", "the command ran out of memory"},
    {kExitLicenceUnreadable, "licence-unreadable", "a licence cannot be read, or is not in its one canonical form"},
    {kExitLicenceForged, "licence-forged", "a licence's signature does not verify: forged, altered, or another vendor's"},
    {kExitLicenceProduct, "licence-product", "licence verify: the licence is for another product"},
    {kExitLicenceNotYet, "licence-not-yet", "licence verify: the licence is not valid yet"},
    {kExitLicenceExpired, "licence-expired", "licence verify: the licence has expired"},
    {kExitLicenceMachine, "licence-machine", "licence verify: the licence is for another machine"},
    {kExitKey, "key", "a key or passphrase cannot be used: not an Ed25519 key, encrypted without its passphrase, the wrong passphrase"},
    {kExitExists, "exists", "the file exists and is not overwritten, or a staff token in use has the name"},
    {kExitLicenceTerms, "licence-terms", "licence issue: a licence cannot carry these terms"},
    {kExitNoSettings, "no-settings", "ipconfig: the adapter has no IPv4 settings to read (no TCP/IP key in the registry)"},
    {kExitLicenceRevoked, "licence-revoked", "licence verify: the vendor's revocation list names the licence"},
    {kExitLicenceKey, "licence-key", "a licence is signed by a key not among those given (its key id is named)"},
    {kExitClockSetBack, "clock-set-back", "licence verify: the clock is more than a day behind the last time the licence was verified, or its mark cannot be kept"},
    {kExitRevocationList, "revocation-list", "a revocation list cannot be used: missing or unreadable, altered, signed by a key not among those given, or older than one already taken"},
    {kExitRegister, "register", "the register cannot be used: not found or not reached, not a register, damaged, or made by a newer tallyvar"},
    {kExitRegisterRecord, "no-record", "register: there is no such machine, licence, entitlement or token in use in the register"},
    {kExitAmbiguous, "ambiguous", "register issue: the request matches several machines (name one with --machine), or a code tail several entitlements"},
    {kExitSeatLimit, "seat-limit", "register issue: a new machine beyond the licence's machines (--transfer FROM moves a seat)"},
    {kExitTransferRefused, "transfer", "register issue: the transfers allowed are used up, FROM holds no seat, or the machine holds one already"},
    {kExitServe, "serve", "register serve: the desk cannot listen on the address, or its certificate cannot be used"},
    {kExitUnreachable, "unreachable", "activate: the licence desk could not be reached, or did not answer in time"},
    {kExitDeskRefused, "desk-refused", "activate: the licence desk refused the activation (its reason is shown)"},
    {kExitDeskAnswer, "desk-answer", "activate: the licence desk's answer is not one it gives (malformed or too large)"},
    {kExitUsage, "usage", "usage error: an unknown option, a missing or bad value or operand"},
};

const size_t kExitCodeCount = sizeof kExitCodes / sizeof kExitCodes[0];

const ExitCodeEntry* FindExitCode(int code) {
  for (size_t i = 0; i < kExitCodeCount; ++i)
    if (kExitCodes[i].code == code) return &kExitCodes[i];
  return nullptr;
}

int ExitCodeOfContainer(int containerCode) {
  // kExitCodecError ... kExitNoSuchFile are defined as the container's codes.
  return containerCode == kLicenceSuccess ? kExitOk : containerCode;
}
