// The small files the licence commands read (keys, passphrases, licences,
// revocation lists) and the one they write.
#include "cli/licence_commands.h"
#include "cli/newfile.h"
#include "cli/plainfile.h"
#include "cli/sealedinput.h"
#include "cli/subcommand.h"

using namespace tallyvar::licence;

int ReadSmallFile(CommandContext& context, const std::string& path, size_t limit, int tooLarge,
                  std::string* text) {
  const FileStatus status = ReadInputFile(path.c_str(), text, limit);
  if (status == FileStatus::kTooLarge)
    return context.Fail(tooLarge, path, "longer than " + std::to_string(limit) + " bytes");
  if (status != FileStatus::kRead) {
    const int code = ContainerCodeOf(status);
    return context.Fail(ExitCodeOfContainer(code), path, LicenceCodeText(code));
  }
  return kExitOk;
}

int ReadPublicKey(CommandContext& context, const std::string& path, Ed25519PublicKey* key) {
  std::string pem;
  if (const int rc = ReadSmallFile(context, path, kMaxKeyFileBytes, kExitKey, &pem); rc != kExitOk) return rc;
  if (const KeyReadCode code = Ed25519PublicKey::FromPem(pem, key); code != KeyReadCode::kRead)
    return context.Fail(kExitKey, path, KeyReadText(code));
  return kExitOk;
}

int ReadPassphrase(CommandContext& context, const std::string& path, std::string* passphrase) {
  // The file may add a line end (CRLF at most) to the longest passphrase.
  if (const int rc = ReadSmallFile(context, path, kMaxPassphraseBytes + 2, kExitKey, passphrase); rc != kExitOk)
    return rc;
  if (!passphrase->empty() && passphrase->back() == '\n') passphrase->pop_back();
  if (!passphrase->empty() && passphrase->back() == '\r') passphrase->pop_back();
  if (passphrase->empty()) return context.Fail(kExitKey, path, "the passphrase is empty");
  if (passphrase->size() > kMaxPassphraseBytes)
    return context.Fail(kExitKey, path,
                        "the passphrase is longer than " + std::to_string(kMaxPassphraseBytes) + " bytes");
  return kExitOk;
}

int ReadPrivateKey(CommandContext& context, const std::string& path, const std::string* passphraseFile,
                   Ed25519PrivateKey* key) {
  std::string passphrase, pem;
  if (passphraseFile != nullptr) {
    if (const int rc = ReadPassphrase(context, *passphraseFile, &passphrase); rc != kExitOk) return rc;
  }
  if (const int rc = ReadSmallFile(context, path, kMaxKeyFileBytes, kExitKey, &pem); rc != kExitOk) return rc;
  const KeyReadCode code = Ed25519PrivateKey::FromPem(pem, passphraseFile != nullptr ? &passphrase : nullptr, key);
  if (code != KeyReadCode::kRead) return context.Fail(kExitKey, path, KeyReadText(code));
  return kExitOk;
}

int WriteOutputFile(CommandContext& context, const std::string& path, const std::string& text, bool force) {
  const NewFileResult result = force ? OverwriteFile(path, text) : WriteNewFile(path, text, FileAccess::kOrdinary);
  switch (result) {
    case NewFileResult::kWritten: return kExitOk;
    case NewFileResult::kExists: return context.Fail(kExitExists, path, "exists; give --force to replace it");
    case NewFileResult::kNotAFile:
    case NewFileResult::kFailed: break;
  }
  return context.Fail(kExitWriteError, path, NewFileText(result));
}

int ReadRevocationFile(CommandContext& context, const std::string& path, const PublicKeys& keys,
                       RevocationList* list) {
  // Whatever keeps the list from being read is the list's failure: a
  // missing list is never an empty one.
  std::string text;
  const FileStatus status = ReadPlainFile(path, &text, kMaxRevocationBytes, FileLinks::kFollow);
  if (status == FileStatus::kTooLarge)
    return context.Fail(kExitRevocationList, path, "longer than " + std::to_string(kMaxRevocationBytes) + " bytes");
  if (status != FileStatus::kRead) return context.Fail(kExitRevocationList, path, PlainFileText(status));
  RevocationReadCode readCode = RevocationReadCode::kRead;
  switch (CheckRevocationList(text, keys, list, &readCode)) {
    case RevocationStatus::kTrusted: return kExitOk;
    case RevocationStatus::kUnreadable: return context.Fail(kExitRevocationList, path, RevocationReadText(readCode));
    case RevocationStatus::kUnknownKey:
      return context.Fail(kExitRevocationList, path,
                          "signed by a key not among those given (key id " + list->keyId + ")");
    case RevocationStatus::kForged: break;
  }
  return context.Fail(kExitRevocationList, path,
                      "the signature does not verify (altered, or not signed by key " + list->keyId + ")");
}

void DeclareSigningKey(CommandDeclaration& command, std::string* keyPath, std::string* passphraseFile,
                       bool* hasPassphrase) {
  command.Option("--key", keyPath, "PREFIX.key", "the vendor's private key (from keygen)");
  command.Option("--passphrase-file", passphraseFile, "FILE", "the private key's passphrase, when it is encrypted",
                 hasPassphrase);
  command.Required("--key");
}
