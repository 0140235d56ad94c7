// tallyvar activate --server URL --code CODE [-o FILE] [--force] [--pub FILE]:
// the customer's machine asks the vendor's licence desk for its licence.
// Gathers and seals this host's facts as the fingerprint window does, posts
// them with the activation code (licence/activatehost.h), checks the
// licence that comes back (against --pub as licence verify checks it on
// this host, or at least that it reads as a licence) and writes it through
// the safe write path. On any failure nothing is written.
//
// The code is a secret: no message, warning or output line holds it. What
// the desk says is outside text: its error name is a plain token, checked
// as read, and its message is quoted escaped, so neither can pass for our
// own words.
//
// Output, once the file is written: "machine  N (new|known...), seats U of
// S in use", one "changed  FACT BEFORE -> AFTER" line per fact the desk saw
// change (escaped as match escapes), with --pub "verdict  ..." as verify
// words it, and "licence  FILE".
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "cli/keyoutput.h"
#include "cli/licence_commands.h"
#include "cli/lineescape.h"
#include "cli/subcommand.h"
#include "licence/activatehost.h"
#include "licence/activation.h"
#include "licence/hostfacts.h"
#include "licence/licencetext.h"
#include "licence/verify.h"

using namespace tallyvar::licence;

namespace {

// The licence file's name where the README's steps keep it.
constexpr char kDefaultLicenceFile[] = "licence.txt";

struct ActivateOptions {
  std::string server;
  std::string code;
  std::string output = kDefaultLicenceFile;
  bool force = false;
  std::vector<std::string> pubs;
};

// What the desk judged, in our words and escaped.
std::string AnswerLines(const ActivationAnswer& answer) {
  std::string out = "machine  " + std::to_string(answer.machine) +
                    (answer.known ? " (known: no new seat taken)" : " (new)") + ", seats " +
                    std::to_string(answer.seatsUsed) + " of " + std::to_string(answer.seats) + " in use\n";
  for (const ActivationChange& change : answer.changed)
    out += "changed  " + EscapeText(change.fact, EscapeAs::kName) + " " +
           EscapeText(change.before, EscapeAs::kChangedValue) + " -> " +
           EscapeText(change.after, EscapeAs::kChangedValue) + "\n";
  return out;
}

int Refused(CommandContext& context, const HostActivation& activation, const std::string& server) {
  switch (activation.failure) {
    case HostActivationFailure::kNone: break;
    case HostActivationFailure::kServer: return context.Usage("--server: " + activation.why);
    case HostActivationFailure::kGather: return context.Fail(kExitGatherFailed, activation.why);
    case HostActivationFailure::kUnreachable:
      return context.Fail(kExitUnreachable, "cannot reach the licence desk at " + Quoted(server) + ": " +
                                                activation.why);
    case HostActivationFailure::kRefused:
      // The name is a checked token (a-z, 0-9, -); the message is the desk's.
      return context.Fail(kExitDeskRefused, "the licence desk refused: " + activation.answer.error + " (HTTP " +
                                                std::to_string(activation.answer.status) +
                                                "); the desk says " + Quoted(activation.answer.message));
    case HostActivationFailure::kMalformed:
      return context.Fail(kExitDeskAnswer, "the licence desk at " + Quoted(server) +
                                               " gave an answer that cannot be used: " + activation.why);
  }
  return kExitOk;
}

// The licence judged before it is kept: against --pub and this host's facts
// as licence verify judges it (any product: the desk chose it), or without
// keys as a licence in its one form. 0 with *verdictLine, or the exit code
// reported.
int CheckLicence(CommandContext& context, const std::string& licence, const PublicKeys& keys,
                 std::string* verdictLine) {
  if (keys.empty()) {
    LicenceText read;
    size_t field = 0;
    const LicenceReadCode code = ReadLicenceText(licence, &read, &field);
    if (code == LicenceReadCode::kRead) return kExitOk;
    return context.Fail(kExitLicenceUnreadable,
                        "the licence the desk sent cannot be read: " + LicenceReadText(code, field));
  }
  HostFacts facts;
  std::string unreadable;
  if (!GatherHostFacts(&facts, &unreadable))
    return context.Fail(kExitGatherFailed, "no identity fact of this host could be read (" + unreadable + ")");
  const int64_t now = TimeNow(false, 0);
  const LicenceChecks checks;
  const LicenceVerdict verdict = VerifyLicence(licence, keys, ExpectedProduct::Any(), facts, now, checks);
  const std::string judgement = LicenceJudgement(verdict, now, checks);
  if (verdict.status != LicenceStatus::kValid)
    return context.Fail(LicenceExitCode(verdict.status), "the licence the desk sent does not hold here: " + judgement);
  *verdictLine = "verdict  " + judgement + "\n";
  return kExitOk;
}

bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::symlink_status(std::filesystem::u8path(path), error).type() !=
         std::filesystem::file_type::not_found;
}

int Activate(const ActivateOptions& options, CommandContext& context) {
  // Every local mistake is found before the desk is asked: a seat is taken
  // only for a licence that can be kept.
  std::string why;
  if (ActivationUrl(options.server, &why).empty()) return context.Usage("--server: " + why);
  if (const std::string problem = ActivationCodeProblem(options.code); !problem.empty())
    return context.Usage("--code: " + problem);
  if (!options.force && Exists(options.output))
    return context.Fail(kExitExists, options.output, "exists; give --force to replace it");
  PublicKeys keys;
  if (const int rc = ReadPublicKeys(context, options.pubs, &keys); rc != kExitOk) return rc;
  if (SendsInTheClear(options.server))
    context.Warn("the activation code and this machine's fingerprint travel unencrypted over http://");

  const HostActivation activation = ActivateThisHost(options.server, options.code);
  if (activation.failure != HostActivationFailure::kNone) return Refused(context, activation, options.server);
  const ActivationAnswer& answer = activation.answer;
  std::string verdictLine;
  if (const int rc = CheckLicence(context, answer.licence, keys, &verdictLine); rc != kExitOk) return rc;
  if (const int rc = WriteOutputFile(context, options.output, answer.licence, options.force); rc != kExitOk)
    return rc;
  return context.Finish(AnswerLines(answer) + verdictLine + "licence  " +
                        EscapeText(options.output, EscapeAs::kMessage) + "\n");
}

}  // namespace

void DeclareActivate(CommandDeclaration& command) {
  auto options = std::make_shared<ActivateOptions>();
  command.Summary("ask the vendor's licence desk for this machine's licence");
  command.Describe(
      "Gathers this machine's facts and seals them as the fingerprint window\n"
      "does, sends them with the activation code from the order to the licence\n"
      "desk at --server (POST URL/api/v1/activations, through the proxy the\n"
      "system's Internet settings name), and writes the licence it answers with\n"
      "to -o FILE (default licence.txt). With --pub, the licence is first checked\n"
      "on this machine as 'tallyvar licence verify' checks it; without, it must\n"
      "at least read as a licence. Nothing is written when anything fails.\n"
      "\n"
      "The desk takes a seat of the order for a new machine; a machine it knows\n"
      "(even with a fact changed) gets its licence again without another seat,\n"
      "so running activate again is safe. The code is never shown or logged.\n"
      "What the desk says when it refuses is shown quoted and escaped.\n"
      "\n"
      "Output: \"machine  N (new)\" or \"(known: ...)\" with the seats in use, one\n"
      "\"changed  FACT BEFORE -> AFTER\" line per fact the desk saw change, with\n"
      "--pub the verdict line, and \"licence  FILE\".");
  command.Option("--server", &options->server, "URL", "the licence desk's address, https://HOST[:PORT][/PATH]");
  command.Option("--code", &options->code, "CODE", "the activation code from the order (with or without its\nhyphens)");
  command.Option("-o,--output", &options->output, "FILE", "write the licence to FILE (default licence.txt), which\nmust not exist");
  command.Flag("--force", &options->force, "replace FILE when it exists (a plain file only: it is\nreplaced whole once the new one is written)");
  command.RepeatableOption("--pub", &options->pubs, "PREFIX.pub",
                           "check the licence on this machine against the vendor's\npublic key; again for each key in use");
  command.Required("--server");
  command.Required("--code");
  command.ExitCodes({kExitUnreadable, kExitNoSuchFile, kExitGatherFailed, kExitKey, kExitExists,
                     kExitUnreachable, kExitDeskRefused, kExitDeskAnswer});
  command.ExitCode(kExitLicenceUnreadable, "the licence the desk sent cannot be read");
  command.ExitCode(kExitLicenceForged, "with --pub: the licence's signature does not verify");
  command.ExitCode(kExitLicenceNotYet, "with --pub: the licence is not valid yet");
  command.ExitCode(kExitLicenceExpired, "with --pub: the licence has expired");
  command.ExitCode(kExitLicenceMachine, "with --pub: the licence is for another machine");
  command.ExitCode(kExitLicenceKey, "with --pub: the licence is signed by a key not given");
  command.Example("tallyvar activate --server https://licences.example.com --code 7K3Q-M9XD-2F4H-8P0R-T6WB-Z1C5-N");
  command.Example("tallyvar activate --server https://licences.example.com --code CODE --pub vendor.pub -o app.lic");
  command.Runs([options](CommandContext& context) { return Activate(*options, context); });
}
