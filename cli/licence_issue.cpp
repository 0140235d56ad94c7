// tallyvar licence issue: signs a licence for the machine of one fingerprint.
// The fingerprint is read through the one reading path, so it accepts and
// refuses exactly what `read` does, with the same code.
#include <memory>
#include <string>
#include <vector>

#include "cli/licence_commands.h"
#include "cli/newfile.h"
#include "cli/readsealed.h"
#include "cli/subcommand.h"
#include "licence/ed25519.h"
#include "licence/issue.h"
#include "licence/utcstamp.h"

namespace {

// Longest --days: the last second stays within year 9999.
const int kMaxDays = 365 * 100;

}  // namespace

// The terms from the options; "" or the usage message.
std::string LicenceTermsFrom(const IssueOptions& options, LicenceTerms* terms) {
  if (!TimeNow(options.hasNow, options.now, &terms->issued))
    return "--now needs a time as yyyymmdd-hhmmss, not '" + options.now + "'";
  terms->notBefore = terms->issued;
  if (options.hasNotBefore && !ParseIsoDate(options.notBefore, &terms->notBefore))
    return "--not-before needs a date as YYYY-MM-DD, not '" + options.notBefore + "'";
  if (options.hasExpires) {
    if (!ParseIsoDate(options.expires, &terms->expires))
      return "--expires needs a date as YYYY-MM-DD, not '" + options.expires + "'";
    terms->expires += kSecondsPerDay - 1;  // valid through that whole day
  } else if (options.hasDays) {
    terms->expires = terms->notBefore + options.days * kSecondsPerDay - 1;
  }
  terms->perpetual = options.perpetual;
  if (!terms->perpetual && terms->expires < terms->notBefore)
    return "the licence would expire before it becomes valid";
  terms->product = options.product;
  terms->holder = options.holder;
  terms->features = options.features;
  terms->policy.tolerate = options.tolerate;
  std::string error;
  if (!ParseRequiredFacts(options.require, terms->policy.required, &error)) return error;
  return std::string();
}

int ReadIssuingKey(const IssueOptions& options, CommandContext& context, Ed25519PrivateKey* key) {
  std::string passphrase, pem;
  if (options.hasPassphrase) {
    if (const int rc = ReadPassphrase(context, options.passphraseFile, &passphrase); rc != kExitOk)
      return rc;
  }
  if (const int rc = ReadSmallFile(context, options.keyPath, kMaxKeyFileBytes, kExitKey, &pem); rc != kExitOk)
    return rc;
  const KeyReadCode keyCode =
      Ed25519PrivateKey::FromPem(pem, options.hasPassphrase ? &passphrase : nullptr, key);
  if (keyCode != KeyReadCode::kRead) return context.Fail(kExitKey, options.keyPath, KeyReadText(keyCode));
  return kExitOk;
}

namespace {

int Issue(const IssueOptions& options, CommandContext& context) {
  LicenceTerms terms;
  if (const std::string error = LicenceTermsFrom(options, &terms); !error.empty()) return context.Usage(error);
  Ed25519PrivateKey key;
  if (const int rc = ReadIssuingKey(options, context, &key); rc != kExitOk) return rc;

  SealedReader reader{SealingOptions()};
  Keys fingerprint;
  if (const int rc = ReadSealedFile(reader, context, options.fingerprint, &fingerprint); rc != kExitOk)
    return rc;

  std::string text, error;
  if (!IssueLicence(terms, fingerprint, key, &text, &error))
    return context.Fail(kExitLicenceTerms, error);
  if (!options.hasOutput) return context.Finish(text);
  if (options.force) {
    if (!OverwriteFile(options.output, text))
      return context.Fail(kExitWriteError, options.output, "could not be written");
    return kExitOk;
  }
  switch (WriteNewFile(options.output, text, FileAccess::kOrdinary)) {
    case NewFileResult::kWritten: return kExitOk;
    case NewFileResult::kExists:
      return context.Fail(kExitExists, options.output, "exists; give --force to replace it");
    case NewFileResult::kFailed: break;
  }
  return context.Fail(kExitWriteError, options.output, "could not be written");
}

}  // namespace

void DeclareLicenceTerms(CommandDeclaration& command, IssueOptions* options) {
  command.Option("--key", &options->keyPath, "PREFIX.key", "the vendor's private key (from keygen)");
  command.Option("--passphrase-file", &options->passphraseFile, "FILE",
                 "the private key's passphrase, when it is encrypted", &options->hasPassphrase);
  command.Option("--product", &options->product, "TEXT", "the product the licence is for");
  command.Option("--holder", &options->holder, "TEXT", "who holds the licence (default: nobody named)");
  command.Option("--not-before", &options->notBefore, "YYYY-MM-DD",
                 "valid from the start of that day (default: the issue time)",
                 &options->hasNotBefore);
  command.Option("--expires", &options->expires, "YYYY-MM-DD", "valid through the end of that day",
                 &options->hasExpires);
  command.WholeNumber("--days", &options->days, 1, kMaxDays, "N",
                      "valid for N days from not-before", &options->hasDays);
  command.Flag("--perpetual", &options->perpetual, "never expires");
  command.RepeatableOption("--feature", &options->features, "NAME", "a feature the licence grants; repeatable");
  command.WholeNumber("--tolerate", &options->tolerate, 0, static_cast<int>(kIdentityFactCount) - 1, "N",
                      "up to N identity facts may differ on the host, as for match\n(default 0)");
  command.RepeatableOption("--require", &options->require, "FACT[,FACT]",
                           "facts that must be the same even under --tolerate, as for\n"
                           "match: hostname, productkey, macaddress (or host.NAME)");
  command.Option("--now", &options->now, "yyyymmdd-hhmmss", "take this UTC time as the issue time",
                 &options->hasNow);
}

std::string CheckLicenceTerms(const IssueOptions& options) {
  const int given = options.hasExpires + options.hasDays + options.perpetual;
  if (given != 1) return std::string("give exactly one of --expires, --days and --perpetual");
  if (options.keyPath.empty()) return std::string("--key PREFIX.key is needed");
  if (options.product.empty()) return std::string("--product TEXT is needed");
  return std::string();
}

void DeclareLicenceIssue(CommandDeclaration& command) {
  command.Summary("sign a licence for the machine of a fingerprint");
  auto options = std::make_shared<IssueOptions>();
  command.Describe(
      "Signs a licence for the machine whose fingerprint FINGERPRINT holds (a file\n"
      "in any form 'tallyvar read' accepts) and prints it, or writes it to -o FILE.\n"
      "The licence binds the machine's host.hostname, host.productkey and\n"
      "host.macaddress as salted SHA-256 digests, never their values, and names\n"
      "the request (the fingerprint's host.fpguid), the terms below, a random\n"
      "serial and the issue time. Times are UTC. Exactly one of --expires, --days\n"
      "and --perpetual, so that no licence is perpetual by accident.\n"
      "TEXT is printable ASCII without a space at either end; a feature NAME is\n"
      "1 to 64 of a-z 0-9 . _ -.");
  DeclareLicenceTerms(command, options.get());
  command.Option("-o,--output", &options->output, "FILE", "write the licence to FILE, which must not exist",
                 &options->hasOutput);
  command.Flag("--force", &options->force, "with -o: replace FILE when it exists");
  command.Operand("FINGERPRINT", &options->fingerprint, "the customer's fingerprint file");
  command.Check([options] {
    if (std::string error = CheckLicenceTerms(*options); !error.empty()) return error;
    if (options->force && !options->hasOutput) return std::string("--force goes with -o FILE");
    return std::string();
  });
  command.ExitCodes({kExitCodecError, kExitCrcError, kExitWrongMarkers, kExitUnreadable, kExitXmlError,
                     kExitNoSuchFile, kExitKey, kExitExists, kExitLicenceTerms});
  command.Runs([options](CommandContext& context) { return Issue(*options, context); });
}
