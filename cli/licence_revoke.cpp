// tallyvar licence revoke --key PREFIX.key [--list OLD] -o FILE SERIAL...:
// the vendor's signed list of withdrawn licences (licence/revocation.h),
// for machines that are never online. --list adds to an earlier list, which
// must be this key's own and unaltered: a list that cannot be trusted is
// never read as empty, or a revocation could be lost on the way.
#include <memory>
#include <string>
#include <vector>

#include "cli/licence_commands.h"
#include "cli/lineescape.h"
#include "cli/subcommand.h"
#include "licence/hex.h"
#include "licence/revocation.h"

using namespace tallyvar::licence;

namespace {

const size_t kSerialDigits = 2 * kSerialBytes;

struct RevokeOptions {
  std::string keyPath;
  std::string passphraseFile;
  bool hasPassphrase = false;
  std::string list;
  bool hasList = false;
  std::string output;
  bool force = false;
  int64_t now = 0;
  bool hasNow = false;
  std::vector<std::string> serials;
};

int Revoke(const RevokeOptions& options, CommandContext& context) {
  for (const std::string& serial : options.serials)
    if (!IsLowerHex(serial, kSerialDigits))
      return context.Usage("a SERIAL is 32 lower-case hex digits, as 'tallyvar licence show' prints it, not " +
                           Quoted(serial));
  Ed25519PrivateKey key;
  if (const int rc = ReadPrivateKey(context, options.keyPath, options.hasPassphrase ? &options.passphraseFile : nullptr, &key);
      rc != kExitOk)
    return rc;
  Ed25519PublicKey pub;
  if (!key.PublicKey(&pub)) return context.Fail(kExitKey, options.keyPath, "the key's public half could not be made");

  std::vector<std::string> serials = options.serials;
  if (options.hasList) {
    RevocationList old;
    if (const int rc = ReadRevocationFile(context, options.list, {pub}, &old); rc != kExitOk) return rc;
    serials.insert(serials.end(), old.serials.begin(), old.serials.end());
  }
  std::string text, error;
  if (!IssueRevocationList(TimeNow(options.hasNow, options.now), serials, key, &text, &error))
    return context.Fail(kExitRevocationList, error);
  return WriteOutputFile(context, options.output, text, options.force);
}

}  // namespace

void DeclareLicenceRevoke(CommandDeclaration& command) {
  command.Summary("sign a list of revoked licence serials");
  auto options = std::make_shared<RevokeOptions>();
  command.Describe(
      "Writes to FILE a revocation list signed with the vendor's key: the SERIALs\n"
      "(32 hex digits each, as 'tallyvar licence show' prints a licence's serial),\n"
      "with those of --list OLD, each once in ascending order, the issue time and\n"
      "the key's id. 'tallyvar licence verify --revoked FILE' refuses a licence it\n"
      "names (exit 31) without going online. OLD must be a list this key signed,\n"
      "unaltered (exit 34 otherwise). A list holds at most " +
      std::to_string(kMaxRevokedSerials) + " serials.");
  DeclareSigningKey(command, &options->keyPath, &options->passphraseFile, &options->hasPassphrase);
  command.Option("--list", &options->list, "OLD", "an earlier list of this key's whose serials stay revoked",
                 &options->hasList);
  command.Option("-o,--output", &options->output, "FILE", "write the list to FILE, which must not exist");
  command.Flag("--force", &options->force, "replace FILE when it exists (a plain file only: it is\nreplaced whole once the new one is written)");
  command.DateOption("--now", &options->now, CommandDeclaration::kDayStart, "take this time as the issue time",
                     &options->hasNow);
  command.Operands("SERIAL", &options->serials, "the serials of the licences to revoke");
  command.Required("-o,--output");
  command.ExitCodes({kExitUnreadable, kExitNoSuchFile, kExitKey, kExitExists, kExitRevocationList});
  command.Example("tallyvar licence revoke --key vendor.key -o revoked.txt 0123456789abcdef0123456789abcdef");
  command.Example("tallyvar licence revoke --key vendor.key --list revoked.txt --force -o revoked.txt SERIAL");
  command.Runs([options](CommandContext& context) { return Revoke(*options, context); });
}
