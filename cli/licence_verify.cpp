// tallyvar licence verify: the customer's side of the loop. Checks a licence
// against the vendor's public key, the host's identity facts and the host's
// clock, in the order of licence/verify.h, each failure with its own exit
// code.
//
// Output: one "term     name=value" line per term once the signature has
// verified, one line per identity fact ("same     host.hostname", the words
// of match), on the host an "adapter  ..." line naming the adapter whose MAC
// matched the licence's, and "verdict  valid" or "verdict  WHY". A licence
// that cannot be read or whose signature fails prints nothing but the
// message on the error stream, since none of its terms can be trusted.
// --json prints the same as one object, whatever the status, and an object
// naming the failure when there is no verdict (FailedAs).
#include <memory>
#include <string>
#include <vector>

#include "cli/keyoutput.h"
#include "cli/licence_commands.h"
#include "cli/lineescape.h"
#include "cli/readsealed.h"
#include "cli/subcommand.h"
#include "licence/hex.h"
#include "licence/utcstamp.h"
#include "licence/verify.h"
#ifdef _WIN32
#include "licence/hostfacts.h"
#endif

using namespace tallyvar::licence;

namespace {

struct VerifyOptions {
  std::vector<std::string> pubs;
  std::string revoked;
  bool hasRevoked = false;
  std::string product;
  bool hasProduct = false;
  int64_t now = 0;
  bool hasNow = false;
  bool json = false;
  std::string licence;
  std::string fingerprint;
  bool hasFingerprint = false;
};

// The adapter whose MAC matched, in its line's words: "interface index 7
// (DESCRIPTION), MAC 525400123456", the description escaped.
std::string AdapterText(const AdapterMac& adapter) {
  return "interface index " + std::to_string(adapter.index) + " (" +
         EscapeText(adapter.description, EscapeAs::kValue) + "), MAC " + EscapeText(adapter.mac, EscapeAs::kValue);
}

std::string TextOutput(const LicenceVerdict& verdict, const std::string& judgement) {
  std::string out = TermLines(verdict.licence.terms);
  for (size_t f = 0; f < kIdentityFactCount; ++f) {
    std::string word = FactStateWord(verdict.identity.states[f]);
    word.resize(9, ' ');
    out += word + kIdentityFacts[f].name + "\n";
  }
  if (verdict.macAdapter)
    out += "adapter  " + std::string(kIdentityFacts[kMacFact].name) + " matched " +
           AdapterText(*verdict.macAdapter) + "\n";
  return out + "verdict  " + judgement + "\n";
}

std::string JsonOutput(const LicenceVerdict& verdict, int code, const std::string& judgement,
                       int64_t now) {
  const ExitCodeEntry* entry = FindExitCode(code);
  std::string out = "{\"status\":" + JsonString(entry != nullptr ? entry->name : "") +
                    ",\"code\":" + std::to_string(code) + ",\"verdict\":" + JsonString(judgement) +
                    ",\"now\":" + JsonString(FormatUtcStamp(now));
  if (TrustedVerdict(verdict.status)) {
    out += ",\"terms\":" + TermsJson(verdict.licence.terms) + ",\"facts\":[";
    for (size_t f = 0; f < kIdentityFactCount; ++f)
      out += std::string(f > 0 ? "," : "") + "{\"name\":" + JsonString(kIdentityFacts[f].name) +
             ",\"state\":" + JsonString(FactStateWord(verdict.identity.states[f])) + "}";
    out += "]";
    if (verdict.macAdapter)
      out += ",\"adapter\":{\"index\":" + std::to_string(verdict.macAdapter->index) +
             ",\"description\":" + JsonString(verdict.macAdapter->description) +
             ",\"mac\":" + JsonString(verdict.macAdapter->mac) + "}";
  }
  return out + "}\n";
}

// The facts to judge the licence against: the fingerprint's, or (Windows)
// the host's own with every adapter's MAC. 0 or the exit code, reported.
int MachineFacts(const VerifyOptions& options, CommandContext& context, HostFacts* facts) {
  if (options.hasFingerprint) {
    SealedReader reader{SealingOptions()};
    return ReadSealedFile(reader, context, options.fingerprint, &facts->facts);
  }
#ifdef _WIN32
  std::string unreadable;
  if (!GatherHostFacts(facts, &unreadable))
    return context.Fail(kExitGatherFailed, "no identity fact of this host could be read (" + unreadable + ")");
  return kExitOk;
#else
  (void)facts;
  return context.Usage("--fingerprint FILE is needed: only the Windows build reads the host's facts itself");
#endif
}

int Verify(const VerifyOptions& options, CommandContext& context) {
  const int64_t now = TimeNow(options.hasNow, options.now);
  std::string text;
  PublicKeys keys;
  if (const int rc = ReadPublicKeys(context, options.pubs, &keys); rc != kExitOk)
    return FailedAs(context, options.json, rc);
  RevocationList revoked;
  LicenceChecks checks;
  if (options.hasRevoked) {
    if (const int rc = ReadRevocationFile(context, options.revoked, keys, &revoked); rc != kExitOk)
      return FailedAs(context, options.json, rc);
    // A list older than one of its key's already taken here would bring
    // back what the newer one revoked. --now leaves the mark alone.
    if (!options.hasNow) {
      const ClockMark newest = LoadListMark(context, revoked.keyId);
      if (!newest.blocked.empty())
        return FailedAs(context, options.json, context.Fail(kExitRevocationList, newest.blocked));
      if (newest.known && revoked.issued < newest.seen)
        return FailedAs(context, options.json,
                        context.Fail(kExitRevocationList, options.revoked,
                                     "issued " + FormatUtcStamp(revoked.issued) + ", before the list of key " +
                                         revoked.keyId + " already taken here, issued " +
                                         FormatUtcStamp(newest.seen) +
                                         " (UTC): an older list never replaces a newer one; give the newest"));
      SaveClockMark(context, newest, revoked.issued);
    }
    checks.revoked = &revoked;
  }
  if (const int rc = ReadSmallFile(context, options.licence, kMaxLicenceBytes, kExitLicenceUnreadable, &text); rc != kExitOk)
    return FailedAs(context, options.json, rc);
  HostFacts facts;
  if (const int rc = MachineFacts(options, context, &facts); rc != kExitOk) return FailedAs(context, options.json, rc);

  // By the clock, the mark of the licence's serial, once the signature has
  // made the serial the vendor's; --now, for scripts, leaves it alone.
  ClockMark mark;
  if (!options.hasNow) {
    const LicenceVerdict signature = CheckLicenceSignature(text, keys);
    if (signature.status == LicenceStatus::kValid) {
      mark = LoadClockMark(context, ToHex(signature.licence.terms.serial, kSerialBytes));
      if (!mark.blocked.empty()) return FailedAs(context, options.json, context.Fail(kExitClockSetBack, mark.blocked));
      checks.hasLastSeen = mark.known;
      checks.lastSeen = mark.seen;
    }
  }
  const LicenceVerdict verdict =
      VerifyLicence(text, keys, options.hasProduct ? ExpectedProduct(options.product) : ExpectedProduct::Any(),
                    facts, now, checks);
  if (TrustedVerdict(verdict.status) && verdict.status != LicenceStatus::kClockSetBack)
    SaveClockMark(context, mark, now);
  const int code = LicenceExitCode(verdict.status);
  const std::string judgement = LicenceJudgement(verdict, now, checks, &mark.path);
  if (options.json) return context.Finish(JsonOutput(verdict, code, judgement, now), code);
  if (!TrustedVerdict(verdict.status)) return context.Fail(code, options.licence, judgement);
  return context.Finish(TextOutput(verdict, judgement), code);
}

}  // namespace

void DeclareLicenceVerify(CommandDeclaration& command) {
  command.Summary("check a licence on this machine");
  auto options = std::make_shared<VerifyOptions>();
  command.Describe(
      "Checks LICENCE, in this order: that it is a licence in its one form; that\n"
      "it was signed by one of the --pub keys (a licence names its key by key id;\n"
      "one that names another key is refused with that id); that its signature\n"
      "verifies; with --revoked, that the vendor's revocation list does not name\n"
      "it; with --product, that it is for that product; that the clock was not\n"
      "set back; that now lies within its dates; and that this machine is the\n"
      "licensed one, judged under the licence's own tolerate and require exactly\n"
      "as 'tallyvar match' judges. The first check that fails gives the exit code.\n"
      "A revocation list that is unreadable, altered or signed by a key not\n"
      "given is an error of its own, never an empty list.\n"
#ifdef _WIN32
      "The machine's facts are read from this host, as the fingerprint window\n"
      "reads them, or from --fingerprint FILE. A fact this host cannot read (no\n"
      "Ethernet adapter, say) is missing and counts against the tolerance; only\n"
      "when none can be read is it an error. On this host the licence's MAC is\n"
      "the same when it is that of any Ethernet or wireless adapter, connected\n"
      "or not, not only the fingerprint's (a VPN's adapter may come first now);\n"
      "a fingerprint holds one MAC, and only that one counts.\n"
#else
      "The machine's facts come from --fingerprint FILE (only the Windows build\n"
      "reads the host's own).\n"
#endif
      "Now is the host's clock, which its user controls, or --now. By the clock,\n"
      "verify keeps, per licence and per user, the latest time it verified it\n"
#ifdef _WIN32
      "(in %LOCALAPPDATA%\\tallyvar), and refuses a clock more than a day behind\n"
      "that time as set back. --now neither reads nor moves that mark.\n"
#else
      "(in $XDG_STATE_HOME/tallyvar, by default ~/.local/state/tallyvar), and\n"
      "refuses a clock more than a day behind that time as set back. --now\n"
      "neither reads nor moves that mark.\n"
#endif
      "With --revoked, verify keeps in the same folder the newest issue time of\n"
      "each key's list it took, and refuses an older list (34): an old list\n"
      "must not bring back a licence a newer one revoked. A list that is missing,\n"
      "a folder or a pipe is refused (34) too.\n"
      "\n"
      "Once the signature verifies: one \"term     name=value\" line per term, one\n"
      "line per identity fact (\"same     host.hostname\"; changed, missing, added\n"
      "or absent as for match), on this host \"adapter  host.macaddress matched\n"
      "interface index N (DESCRIPTION), MAC HEX\" naming the adapter whose MAC\n"
      "matched, and \"verdict  valid\" or \"verdict  WHY\".");
  command.RepeatableOption("--pub", &options->pubs, "PREFIX.pub",
                           "a public key of the vendor's; again for each key in use (the\nold and the new while a vendor moves to a new key)");
  command.Option("--revoked", &options->revoked, "FILE",
                 "refuse a licence that the vendor's revocation list FILE names\n(see 'tallyvar licence revoke')",
                 &options->hasRevoked);
  command.Option("--product", &options->product, "TEXT", "refuse a licence for another product",
                 &options->hasProduct);
  command.DateOption("--now", &options->now, CommandDeclaration::kDayStart,
                     "take this time as now (default: the clock)", &options->hasNow);
  command.Flag("--json", &options->json, "print the result as one JSON object");
  command.Operand("LICENCE", &options->licence, "the licence file");
  command.Option("--fingerprint", &options->fingerprint, "FILE",
                 "judge the machine of this fingerprint (any form 'tallyvar read'\naccepts)",
                 &options->hasFingerprint);
  command.Required("--pub");
  command.ExitCodes({kExitCodecError, kExitCrcError, kExitWrongMarkers, kExitUnreadable, kExitXmlError,
                     kExitNoSuchFile, kExitGatherFailed, kExitLicenceUnreadable, kExitLicenceForged,
                     kExitLicenceProduct, kExitLicenceNotYet, kExitLicenceExpired, kExitLicenceMachine,
                     kExitKey, kExitLicenceRevoked, kExitLicenceKey, kExitClockSetBack, kExitRevocationList});
  command.Example("tallyvar licence verify --pub vendor.pub --product Reports licence.txt   # on Windows");
  command.Example("tallyvar licence verify --pub vendor.pub --fingerprint request.txt licence.txt");
  command.Example("tallyvar licence verify --pub old.pub --pub new.pub --revoked revoked.txt licence.txt");
  command.Runs([options](CommandContext& context) { return Verify(*options, context); });
}
