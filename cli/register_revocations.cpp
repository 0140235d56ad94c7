// tallyvar register revocations --key PREFIX.key -o FILE: the signed
// revocation list (licence/revocation.h) of every licence the register holds
// as revoked, for `licence verify --revoked` on machines that are never
// online. The register is only read; the list leaves in one atomic write.
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/licence_commands.h"
#include "cli/lineescape.h"
#include "cli/register_commands.h"
#include "cli/subcommand.h"
#include "licence/revocation.h"

using namespace tallyvar::licence;

namespace {

struct RevocationsOptions {
  RegisterOptions reg;
  std::string keyPath;
  std::string passphraseFile;
  bool hasPassphrase = false;
  std::string output;
  bool force = false;
  int64_t now = 0;
  bool hasNow = false;
};

int Revocations(const RevocationsOptions& options, CommandContext& context) {
  Ed25519PrivateKey key;
  if (const int rc = ReadPrivateKey(context, options.keyPath, options.hasPassphrase ? &options.passphraseFile : nullptr, &key);
      rc != kExitOk)
    return rc;
  const int64_t now = TimeNow(options.hasNow, options.now);
  std::vector<std::string> serials;
  const int rc = WithRegister(context, options.reg, [&](Register& reg) {
    reg.Transaction(false, [&] { serials = reg.RevokedSerials(now); });
    return static_cast<int>(kExitOk);
  }, RegisterUse::kLookUp);
  if (rc != kExitOk) return rc;
  std::string text, error;
  if (!IssueRevocationList(now, serials, key, &text, &error))
    return context.Fail(kExitRevocationList, error);
  if (const int written = WriteOutputFile(context, options.output, text, options.force); written != kExitOk)
    return written;
  context.Io().err << "tallyvar " << context.Name() << ": " << serials.size() << " revoked licence"
                   << (serials.size() == 1 ? "" : "s") << " in " << Quoted(options.output) << "\n";
  return kExitOk;
}

}  // namespace

void DeclareRegisterRevocations(CommandDeclaration& command) {
  command.Summary("write the signed revocation list of the register's revoked licences");
  auto options = std::make_shared<RevocationsOptions>();
  command.Describe(
      "Writes to FILE a revocation list, as 'tallyvar licence revoke' writes one,\n"
      "signed with the vendor's key and naming every licence the register holds\n"
      "as revoked ('register revoke', or a seat's transfer) and has not expired\n"
      "(a verifier refuses an expired licence anyway, so the list stays within\n"
      "its bound of " + std::to_string(kMaxRevokedSerials) + " serials). 'tallyvar licence verify --revoked FILE'\n"
      "then refuses those licences (exit 31) offline.");
  DeclareRegisterOptions(command, &options->reg);
  DeclareSigningKey(command, &options->keyPath, &options->passphraseFile, &options->hasPassphrase);
  command.Option("-o,--output", &options->output, "FILE", "write the list to FILE, which must not exist");
  command.Flag("--force", &options->force, "replace FILE when it exists (a plain file only)");
  command.DateOption("--now", &options->now, CommandDeclaration::kDayStart, "take this time as the issue time",
                     &options->hasNow);
  command.Required("--output");
  command.ExitCodes({kExitKey, kExitExists, kExitRevocationList, kExitRegister});
  command.Example("tallyvar register revocations --key vendor.key -o revoked.txt");
  command.Runs([options](CommandContext& context) { return Revocations(*options, context); });
}
