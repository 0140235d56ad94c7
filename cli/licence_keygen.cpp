// tallyvar licence keygen [--passphrase-file FILE] PREFIX: a new Ed25519 key
// pair, PREFIX.key (the private key, PKCS#8 PEM, readable by its owner only)
// and PREFIX.pub (the public key, SubjectPublicKeyInfo PEM). Never
// overwrites either file. The private key goes to its file and nowhere else:
// no output or message holds it.
#include <cstdio>
#include <memory>
#include <string>

#include "cli/licence_commands.h"
#include "cli/lineescape.h"
#include "cli/newfile.h"
#include "cli/subcommand.h"
#include "licence/ed25519.h"

using namespace tallyvar::licence;

namespace {

const char kPrivateSuffix[] = ".key";
const char kPublicSuffix[] = ".pub";

struct KeygenOptions {
  std::string prefix;
  std::string passphraseFile;
  bool hasPassphrase = false;
};

// Writes a file that must not exist yet; 0 or the exit code, reported.
int WriteKeyFile(CommandContext& context, const std::string& path, const std::string& pem,
                 FileAccess access) {
  const NewFileResult result = WriteNewFile(path, pem, access);
  switch (result) {
    case NewFileResult::kWritten: return kExitOk;
    case NewFileResult::kExists:
      return context.Fail(kExitExists, path, "exists; keygen never overwrites a key");
    case NewFileResult::kNotAFile:
    case NewFileResult::kFailed: break;
  }
  return context.Fail(kExitWriteError, path, NewFileText(result));
}

int Keygen(const KeygenOptions& options, CommandContext& context) {
  // "" or "keys/" would make the hidden files ".key" and ".pub".
  const std::string& prefix = options.prefix;
  const bool noName = prefix.empty() || prefix.back() == '/'
#ifdef _WIN32
                      || prefix.back() == '\\' || prefix.back() == ':'
#endif
      ;
  if (noName) return context.Usage("PREFIX needs a file name before .key and .pub, not " + Quoted(prefix));
  std::string passphrase;
  if (options.hasPassphrase) {
    if (const int rc = ReadPassphrase(context, options.passphraseFile, &passphrase); rc != kExitOk)
      return rc;
  }
  Ed25519PrivateKey key;
  Ed25519PublicKey pub;
  if (!Ed25519PrivateKey::Generate(&key) || !key.PublicKey(&pub))
    return context.Fail(kExitKey, "no key pair could be made");
  const std::string privatePem = key.Pem(options.hasPassphrase ? &passphrase : nullptr);
  const std::string publicPem = pub.Pem();
  if (privatePem.empty() || publicPem.empty())
    return context.Fail(kExitKey, "the key pair could not be written as PEM");

  const std::string privatePath = options.prefix + kPrivateSuffix;
  const std::string publicPath = options.prefix + kPublicSuffix;
  if (const int rc = WriteKeyFile(context, privatePath, privatePem, FileAccess::kOwnerOnly); rc != kExitOk)
    return rc;
  if (const int rc = WriteKeyFile(context, publicPath, publicPem, FileAccess::kOrdinary); rc != kExitOk) {
    // Half a pair is of no use; the private key just written goes again.
    std::remove(privatePath.c_str());
    return rc;
  }
  return context.Finish("private key " + EscapeText(privatePath, EscapeAs::kValue) +
                        (options.hasPassphrase ? " (encrypted)" : "") + "\npublic key  " +
                        EscapeText(publicPath, EscapeAs::kValue) + "\nkey id      " + pub.KeyId() + "\n");
}

}  // namespace

void DeclareLicenceKeygen(CommandDeclaration& command) {
  command.Summary("make an Ed25519 key pair for signing licences");
  auto options = std::make_shared<KeygenOptions>();
  command.Describe(
      "Makes an Ed25519 key pair for signing licences: PREFIX.key, the private key\n"
      "(PKCS#8 PEM, readable by its owner only: mode 0600, or on Windows an access\n"
      "list for the current user alone), and PREFIX.pub, the public key\n"
      "(SubjectPublicKeyInfo PEM) that the customer's application checks licences\n"
      "with. Neither file may exist. Keep the private key secret and backed up: a\n"
      "lost key can sign no more licences, a stolen one signs anybody's.\n"
      "Prints the two file names and the key's id (16 hex digits), which every\n"
      "licence it signs names.");
  command.Option("--passphrase-file", &options->passphraseFile, "FILE",
                 "encrypt the private key with the passphrase in FILE (its first\n"
                 "line end dropped): PKCS#8 with PBKDF2 and AES-256. A passphrase\n"
                 "is never taken on the command line, where others can see it",
                 &options->hasPassphrase);
  command.Operand("PREFIX", &options->prefix, "the path of the two files without .key and .pub");
  command.ExitCodes({kExitNoSuchFile, kExitUnreadable, kExitKey, kExitExists});
  command.Example("tallyvar licence keygen vendor   # vendor.key (keep it secret) and vendor.pub");
  command.Runs([options](CommandContext& context) { return Keygen(*options, context); });
}
