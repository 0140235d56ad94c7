#include <ctime>

#include "cli/keyoutput.h"
#include "cli/licence_commands.h"
#include "cli/sealedinput.h"
#include "cli/subcommand.h"
#include "licence/utcstamp.h"

int ReadSmallFile(CommandContext& context, const std::string& path, size_t limit, int tooLarge,
                  std::string* text) {
  const int rc = ReadInputFile(path.c_str(), text, limit);
  if (rc == kExitCodecError)
    return context.Fail(tooLarge, path, "longer than " + std::to_string(limit) + " bytes");
  if (rc != kExitOk) return context.Fail(rc, path, LicenceCodeText(rc));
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

bool TimeNow(bool given, const std::string& text, int64_t* now) {
  if (given) return ParseUtcStamp(text, now);
  *now = static_cast<int64_t>(std::time(nullptr));
  return true;
}

std::string TermLines(const LicenceTerms& terms) {
  std::string out;
  for (const auto& field : LicenceFields(terms)) AppendKeyLine(&out, "term     ", field.first, field.second);
  return out;
}

std::string TermsJson(const LicenceTerms& terms) { return JsonObject(LicenceFields(terms)); }

int FailedAs(CommandContext& context, bool json, int code) {
  if (!json) return code;
  const ExitCodeEntry* entry = FindExitCode(code);
  return context.Finish("{\"status\":" + JsonString(entry != nullptr ? entry->name : "") +
                            ",\"code\":" + std::to_string(code) +
                            ",\"error\":" + JsonString(context.LastMessage()) + "}\n",
                        code);
}

std::string LicenceTolerance(const IdentityPolicy& policy) {
  return "the licence's tolerate=" + std::to_string(policy.tolerate);
}
