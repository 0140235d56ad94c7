// tallyvar licence show: a licence's terms for support staff. Without --pub
// the signature is not checked, and the first line says so; the terms are
// printed escaped, after our own words, so no term can pass for a verdict.
#include <memory>
#include <string>

#include "cli/keyoutput.h"
#include "cli/licence_commands.h"
#include "cli/subcommand.h"
#include "licence/verify.h"

using namespace tallyvar::licence;

namespace {

struct ShowOptions {
  std::string licence;
  std::string pub;
  bool hasPub = false;
  bool json = false;
};

int Show(const ShowOptions& options, CommandContext& context) {
  std::string text;
  Ed25519PublicKey key;
  if (options.hasPub) {
    if (const int rc = ReadPublicKey(context, options.pub, &key); rc != kExitOk)
      return FailedAs(context, options.json, rc);
  }
  if (const int rc = ReadSmallFile(context, options.licence, kMaxLicenceBytes, kExitLicenceUnreadable, &text); rc != kExitOk)
    return FailedAs(context, options.json, rc);

  LicenceVerdict verdict;
  if (options.hasPub) {
    verdict = CheckLicenceSignature(text, key);
  } else {
    verdict.readCode = ReadLicenceText(text, &verdict.licence, &verdict.readField);
    verdict.status = verdict.readCode == LicenceReadCode::kRead ? LicenceStatus::kValid
                                                                 : LicenceStatus::kUnreadable;
  }
  if (verdict.status == LicenceStatus::kUnreadable)
    return FailedAs(context, options.json,
                    context.Fail(kExitLicenceUnreadable, options.licence,
                                 LicenceReadText(verdict.readCode, verdict.readField)));

  const bool otherKey = verdict.status == LicenceStatus::kUnknownKey;
  const std::string signature = !options.hasPub ? "not checked (give --pub to check it)"
                                : verdict.status == LicenceStatus::kValid ? "valid"
                                : otherKey ? "made with key " + verdict.keyId + ", not the one given"
                                           : "does not verify (forged, altered or another vendor's)";
  const int code = verdict.status == LicenceStatus::kForged ? kExitLicenceForged
                   : otherKey                               ? kExitLicenceKey
                                                            : kExitOk;
  if (options.json) {
    const char* state = !options.hasPub ? "unchecked"
                        : code == kExitOk ? "valid"
                        : otherKey        ? "other-key"
                                          : "forged";
    return context.Finish(std::string("{\"signature\":") + JsonString(state) +
                              ",\"terms\":" + TermsJson(verdict.licence.terms) + "}\n",
                          code);
  }
  return context.Finish("signature " + signature + "\n" + TermLines(verdict.licence.terms),
                        code);
}

}  // namespace

void DeclareLicenceShow(CommandDeclaration& command) {
  command.Summary("print a licence's terms");
  auto options = std::make_shared<ShowOptions>();
  command.Describe(
      "Prints the terms of LICENCE, one \"term     name=value\" line each, escaped as\n"
      "'tallyvar read' escapes, after a first line on its signature: \"signature\n"
      "valid\" or \"signature ... does not verify\" with --pub, otherwise \"signature\n"
      "not checked\". Terms whose signature was not checked may be anybody's.\n"
      "A licence of format 2 names the key that signed it: \"term     key=ID\".");
  command.Option("--pub", &options->pub, "PREFIX.pub", "check the signature with the vendor's public key",
                 &options->hasPub);
  command.Flag("--json", &options->json, "print the result as one JSON object");
  command.Operand("LICENCE", &options->licence, "the licence file");
  command.ExitCodes({kExitUnreadable, kExitNoSuchFile, kExitLicenceUnreadable, kExitLicenceForged, kExitKey, kExitLicenceKey});
  command.Example("tallyvar licence show --pub vendor.pub licence.txt");
  command.Runs([options](CommandContext& context) { return Show(*options, context); });
}
