// tallyvar match: whether two fingerprints come from the same machine.
//
//   tallyvar match [--mode N] [--key TEXT] [--tolerate N]
//                  [--require FACT[,FACT...]] [--max-age DAYS [--now STAMP]]
//                  [--json] REFERENCE CANDIDATE
//
// Both files hold a sealed text in any form `read` accepts. Only the identity
// facts host.hostname, host.productkey and host.macaddress are compared;
// host.fpguid and host.fpdate describe one run of the collector, so two runs
// on one machine differ in them and that never counts. A fact that one side
// lacks counts as differing, and so does one that both lack (nothing shows
// that the machines agree on it).
//
//   --tolerate N   up to N identity facts may differ (0 to 2; default 0)
//   --require F,.. these facts must be the same whatever --tolerate allows;
//                  "macaddress" and "host.macaddress" both name a fact
//   --max-age D    the candidate's host.fpdate must lie within D days before
//                  now and not in the future. The date is the customer's
//                  local time without a zone, so it is judged as if it were
//                  UTC with 14 hours allowed either way (UTC-12 to UTC+14).
//                  A missing or malformed date fails the check.
//   --now STAMP    "now" as yyyymmdd-hhmmss in UTC (default: the clock)
//
// Output, one line per identity fact in a fixed order, each a word padded
// to nine columns and then name=value escaped as `read` prints it:
//   "same     name=value"        "changed  name=old -> new"
//   "missing  name=value" (only in REFERENCE)
//   "added    name=value" (only in CANDIDATE)    "absent   name" (in neither)
// then, with --max-age, "age      JUDGEMENT: host.fpdate=value"; when both
// texts carry the same host.fpguid, "request  the same request sent twice:
// host.fpguid=value"; and last "verdict  match..." or "verdict  no match:
// REASONS". Our own words always come before the text's values, so a value
// can never pass for a judgement. --json prints the same as one JSON object
// on one line (strings as cli/keyoutput.h writes them).
//
// Exit codes: 0 the machines match; kExitNoMatch when they do not or on a
// usage error (a mistake never reads as a match); the reading code of the
// first text that cannot be read (2-9, with "tallyvar match: reference|
// candidate FILE: TEXT" on the error stream); kExitWriteError (commands.h).
#ifndef TALLYVAR_CLI_MATCH_COMMAND_H_
#define TALLYVAR_CLI_MATCH_COMMAND_H_

struct CommandIo;

const int kExitNoMatch = 1;

// argv[0] is the subcommand's own name.
int RunMatch(int argc, char** argv, CommandIo& io);

#endif  // TALLYVAR_CLI_MATCH_COMMAND_H_
