// tallyvar licence keygen|issue|verify|show|revoke: the vendor's signed node-locked
// licences (the format: docs/licence-format.md; the library: licence/).
//
// Each nested subcommand lives in its own licence_NAME.cpp, a row of the
// subcommand table (cli/subcommands.cpp) under "licence". What they share is here, one file per idea:
// licence_keyfiles.cpp reads the small files they take (keys, passphrases,
// licences), licence_clock.cpp the time they take as now, licence_terms.cpp
// prints terms and failures.
#ifndef TALLYVAR_CLI_LICENCE_COMMANDS_H_
#define TALLYVAR_CLI_LICENCE_COMMANDS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "licence/ed25519.h"
#include "licence/identity.h"
#include "licence/licencetext.h"
#include "licence/revocation.h"
#include "licence/verify.h"

class CommandContext;
class CommandDeclaration;

// What a licence is issued with: the options of `licence issue` (and
// `register issue`, which takes the same terms).
struct IssueOptions {
  std::string keyPath;
  std::string passphraseFile;
  bool hasPassphrase = false;
  std::string product;
  std::string holder;
  int64_t notBefore = 0;
  bool hasNotBefore = false;
  int64_t expires = 0;
  bool hasExpires = false;
  int days = 0;
  bool hasDays = false;
  bool perpetual = false;
  std::vector<std::string> features;
  int tolerate = 0;
  std::vector<std::string> require;
  int64_t now = 0;
  bool hasNow = false;
  std::string output;
  bool hasOutput = false;
  bool force = false;
  std::string fingerprint;
};

// Declares the licence's terms and the key, --key to --now; --key and
// --product are required.
void DeclareLicenceTerms(CommandDeclaration& command, IssueOptions* options);
// The rule over them: "" or the usage message.
std::string CheckLicenceTerms(const IssueOptions& options);
// The terms from the options; "" or the usage message.
std::string LicenceTermsFrom(const IssueOptions& options, tallyvar::licence::LicenceTerms* terms);
// The warning for a fingerprint that lacks identity facts, or "": the licence
// binds only the others, and each missing one always counts as differing.
std::string MissingFactsWarning(const tallyvar::container::Keys& fingerprint);
// Reads the private key (and its passphrase). 0, or the exit code with the
// message on the error stream.
int ReadIssuingKey(const IssueOptions& options, CommandContext& context, tallyvar::licence::Ed25519PrivateKey* key);

// Reads the file at path whole. 0, or the exit code with "tallyvar NAME:
// PATH: ..." on the error stream: 9 no such file, 6 unreadable, tooLarge
// when it holds more than limit bytes.
int ReadSmallFile(CommandContext& context, const std::string& path, size_t limit, int tooLarge,
                  std::string* text);

// The vendor's public key from the PEM file at path. 0, or the exit code
// with the message on the error stream (26 for a file that holds no Ed25519
// public key in its one form).
int ReadPublicKey(CommandContext& context, const std::string& path, tallyvar::licence::Ed25519PublicKey* key);

// The vendor's private key from the PEM file at path, decrypted with the
// passphrase in *passphraseFile when that is not null. 0, or the exit code
// with the message on the error stream (26: no key, or the wrong
// passphrase); no message holds key material.
int ReadPrivateKey(CommandContext& context, const std::string& path, const std::string* passphraseFile,
                   tallyvar::licence::Ed25519PrivateKey* key);

// Declares the vendor's private key a command signs with (read by
// ReadPrivateKey): --key PREFIX.key, required, and --passphrase-file FILE.
void DeclareSigningKey(CommandDeclaration& command, std::string* keyPath, std::string* passphraseFile,
                       bool* hasPassphrase);

// Writes text to the file at path in one atomic step (cli/newfile.h): a new
// file, or with force one that replaces a plain file. 0, or the exit code
// reported (27 when it exists without force).
int WriteOutputFile(CommandContext& context, const std::string& path, const std::string& text, bool force);

// The revocation list in the file at path, trusted only once signed by one
// of keys: anything else, a missing file, a folder or a FIFO too (never
// waited on), is an error of its own (34, the reason named), never an empty
// list. 0, or the exit code with the message on the error stream.
int ReadRevocationFile(CommandContext& context, const std::string& path,
                       const tallyvar::licence::PublicKeys& keys, tallyvar::licence::RevocationList* list);

// The passphrase in the file at path: its bytes without one final line end.
// 0, or the exit code with the message on the error stream (an empty
// passphrase is refused: it would encrypt nothing).
int ReadPassphrase(CommandContext& context, const std::string& path, std::string* passphrase);

// --now's time when given, else the clock's.
int64_t TimeNow(bool given, int64_t now);

// A per-user mark (licence_clock.cpp): the latest time a licence was
// verified by the clock on this account, or the newest issue time of a
// vendor key's revocation list seen here: known, or not (never, or the file
// could not be read and is rebuilt).
struct ClockMark {
  bool known = false;
  int64_t seen = 0;
  std::string folder;  // "" when the environment names no folder
  std::string path;
  // Not empty when the mark's place holds what can be neither read nor
  // replaced (a folder with files in it): the message (naming the file and
  // the way out) of a check that cannot be made. The caller fails with it.
  std::string blocked;
};

// The mark of the licence whose serial is serial (32 hex digits). A mark
// that cannot be read (damaged, a symbolic link, a pipe, an empty folder) is
// a warning on the error stream that names it and says it is rebuilt, and
// an unknown mark; a link is removed, never read through. None for want of
// a folder is a warning too.
ClockMark LoadClockMark(CommandContext& context, const std::string& serial);

// The mark of the revocation lists signed by the key keyId (16 hex digits):
// the newest `issued` of such a list that verify has taken, as
// LoadClockMark reads it.
ClockMark LoadListMark(CommandContext& context, const std::string& keyId);

// Moves a mark to time when that is later, writing its file atomically (and
// rebuilding one that could not be read); a failure to write is a warning.
void SaveClockMark(CommandContext& context, const ClockMark& mark, int64_t time);

// One "term     name=value" line per field of the body, escaped as `read`
// escapes (cli/keyoutput.h), so no term can pass for our own words.
std::string TermLines(const tallyvar::licence::LicenceTerms& terms);

// The fields of the body as one JSON object.
std::string TermsJson(const tallyvar::licence::LicenceTerms& terms);

// For --json, whose one object stands for every outcome: code, and with json
// also {"status":NAME,"code":N,"error":MESSAGE} on the output for a failure
// that has no verdict to print (an unreadable file, a bad key, a bad option
// value), MESSAGE being the one just reported (CommandContext::LastMessage).
int FailedAs(CommandContext& context, bool json, int code);

// The verdicts (licence_verdict.cpp), as licence verify and activate report
// them: the exit code of a status; whether its terms can be trusted (the
// signature verified under a key given); the verdict in our own words
// (dates as we format them, never the text's), with the reasons; with
// markPath, a clock set back names that mark as the way out.
int LicenceExitCode(tallyvar::licence::LicenceStatus status);
bool TrustedVerdict(tallyvar::licence::LicenceStatus status);
std::string LicenceJudgement(const tallyvar::licence::LicenceVerdict& verdict, int64_t now,
                             const tallyvar::licence::LicenceChecks& checks, const std::string* markPath = nullptr);
// The public keys of the files at paths (--pub), in order. 0, or the exit
// code with the message on the error stream.
int ReadPublicKeys(CommandContext& context, const std::vector<std::string>& paths,
                   tallyvar::licence::PublicKeys* keys);

// The words that name the licence's own tolerance in a judgement's reasons.
std::string LicenceTolerance(const tallyvar::licence::IdentityPolicy& policy);

#endif  // TALLYVAR_CLI_LICENCE_COMMANDS_H_
