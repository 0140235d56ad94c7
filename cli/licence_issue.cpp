// tallyvar licence issue: signs a licence for the machine of one fingerprint.
// The fingerprint is read through the one reading path, so it accepts and
// refuses exactly what `read` does, with the same code.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cli/licence_commands.h"
#include "cli/lineescape.h"
#include "cli/readsealed.h"
#include "cli/subcommand.h"
#include "licence/ed25519.h"
#include "licence/issue.h"
#include "licence/licencetext.h"
#include "licence/utcstamp.h"

using namespace tallyvar::licence;

namespace {

// Longest --days: the last second stays within year 9999.
const int kMaxDays = 365 * 100;

// --feature's values as feature names: each value a comma-separated list of
// NAMEs; "" or the usage message for an item that is no NAME (an empty one
// too). Order and repeats do not matter: the licence lists each once, sorted.
std::string Features(const std::vector<std::string>& texts, std::vector<std::string>* features) {
  for (const std::string& text : texts) {
    for (size_t start = 0;;) {
      const size_t comma = text.find(',', start);
      const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (!IsFeatureName(item))
        return "--feature takes NAME[,NAME...], each 1 to 64 of a-z 0-9 . _ -, not " + Quoted(text);
      features->push_back(item);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return std::string();
}

}  // namespace

// Terms under which the licence could never be valid are IssueLicence's to
// refuse.
std::string LicenceTermsFrom(const IssueOptions& options, LicenceTerms* terms) {
  terms->issued = TimeNow(options.hasNow, options.now);
  terms->notBefore = options.hasNotBefore ? options.notBefore : terms->issued;
  if (options.hasExpires) {
    terms->expires = options.expires;
  } else if (options.hasDays) {
    terms->expires = terms->notBefore + options.days * kSecondsPerDay - 1;
  }
  terms->perpetual = options.perpetual;
  terms->product = options.product;
  terms->holder = options.holder;
  if (std::string error = Features(options.features, &terms->features); !error.empty()) return error;
  terms->policy.tolerate = options.tolerate;
  std::string badItem;
  if (!ParseRequiredFacts(options.require, terms->policy.required, &badItem))
    return std::string(kRequiredFactsRule) + ", not " + Quoted(badItem);
  return std::string();
}

std::string MissingFactsWarning(const Keys& fingerprint) {
  const std::vector<size_t> missing = MissingIdentityFacts(fingerprint);
  if (missing.empty()) return std::string();
  std::vector<size_t> bound;
  for (size_t f = 0; f < kIdentityFactCount; ++f)
    if (std::find(missing.begin(), missing.end(), f) == missing.end()) bound.push_back(f);
  return "the fingerprint lacks " + IdentityFactNames(missing) + "; the licence binds " +
         IdentityFactNames(bound) + " alone, and " + (missing.size() == 1 ? "the missing fact" : "each missing fact") +
         " counts as differing on every machine";
}

int ReadIssuingKey(const IssueOptions& options, CommandContext& context, Ed25519PrivateKey* key) {
  return ReadPrivateKey(context, options.keyPath, options.hasPassphrase ? &options.passphraseFile : nullptr, key);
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
  if (const std::string warning = MissingFactsWarning(fingerprint); !warning.empty())
    context.Warn(warning);
  if (!options.hasOutput) return context.Finish(text);
  return WriteOutputFile(context, options.output, text, options.force);
}

}  // namespace

void DeclareLicenceTerms(CommandDeclaration& command, IssueOptions* options) {
  DeclareSigningKey(command, &options->keyPath, &options->passphraseFile, &options->hasPassphrase);
  command.Option("--product", &options->product, "TEXT", "the product the licence is for");
  command.Option("--holder", &options->holder, "TEXT", "who holds the licence (default: nobody named)");
  command.DateOption("--not-before", &options->notBefore, CommandDeclaration::kDayStart,
                     "valid from that time, or from the start of that day\n(default: the issue time)",
                     &options->hasNotBefore);
  command.DateOption("--expires", &options->expires, CommandDeclaration::kDayEnd,
                     "valid through that time, or through the end of that day", &options->hasExpires);
  command.WholeNumber("--days", &options->days, 1, kMaxDays, "N",
                      "valid for N days from not-before", &options->hasDays);
  command.Flag("--perpetual", &options->perpetual, "never expires");
  command.RepeatableOption("--feature", &options->features, "NAME[,NAME]",
                           "features the licence grants; repeatable");
  command.WholeNumber("--tolerate", &options->tolerate, 0, static_cast<int>(kIdentityFactCount) - 1, "N",
                      "up to N identity facts may differ on the host, as for match\n(default 0)");
  command.RepeatableOption("--require", &options->require, "FACT[,FACT]",
                           "facts that must be the same even under --tolerate, as for\n"
                           "match: hostname, productkey, macaddress (or host.NAME)");
  command.DateOption("--now", &options->now, CommandDeclaration::kDayStart, "take this time as the issue time",
                     &options->hasNow);
  command.Required("--product");
}

std::string CheckLicenceTerms(const IssueOptions& options) {
  const int given = options.hasExpires + options.hasDays + options.perpetual;
  if (given != 1) return std::string("give exactly one of --expires, --days and --perpetual");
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
      "TEXT is printable ASCII without a space at either end. Features: each\n"
      "--feature takes one NAME or several, comma-separated; a NAME is 1 to 64 of\n"
      "a-z 0-9 . _ -. In any order and repeated or not, the licence lists each\n"
      "feature once, sorted.\n"
      "A licence that could never be valid is refused (exit 28): one that expires\n"
      "before it is issued or becomes valid, one whose fingerprint lacks more\n"
      "identity facts than --tolerate allows, or one that --require binds to a\n"
      "fact the fingerprint lacks. A fingerprint that lacks a fact is named in a\n"
      "warning on standard error, with what the licence then binds.");
  DeclareLicenceTerms(command, options.get());
  command.Option("-o,--output", &options->output, "FILE", "write the licence to FILE, which must not exist",
                 &options->hasOutput);
  command.Flag("--force", &options->force, "with -o: replace FILE when it exists (a plain file\nonly: it is replaced whole once the new one is written)");
  command.Operand("FINGERPRINT", &options->fingerprint, "the customer's fingerprint file");
  command.Check([options] {
    if (std::string error = CheckLicenceTerms(*options); !error.empty()) return error;
    if (options->force && !options->hasOutput) return std::string("--force goes with -o FILE");
    return std::string();
  });
  command.ExitCodes({kExitCodecError, kExitCrcError, kExitWrongMarkers, kExitUnreadable, kExitXmlError,
                     kExitNoSuchFile, kExitKey, kExitExists, kExitLicenceTerms});
  command.Example("tallyvar licence issue --key vendor.key --product Reports --days 365 -o licence.txt request.txt");
  command.Runs([options](CommandContext& context) { return Issue(*options, context); });
}
