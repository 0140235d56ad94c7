// tallyvar register serve: the licence desk (desk/) over the register: the
// customer's page and the JSON API. This file turns the options into the
// desk's settings; everything else is the desk's.
#include <ctime>
#include <memory>
#include <ostream>
#include <string>

#include "cli/licence_commands.h"
#include "cli/register_commands.h"
#include "cli/subcommand.h"
#include "desk/answers.h"
#include "desk/registerpool.h"
#include "desk/server.h"

using namespace tallyvar::licence;

namespace {

// Failed activation codes allowed from one address in a minute.
const size_t kFailedCodesPerMinute = 10;
// Failed staff sign-ins allowed from one address in ten minutes.
const size_t kFailedSignInsPerTenMinutes = 10;

struct ServeOptions {
  RegisterOptions reg;
  std::string listen;
  std::string keyPath, passphraseFile;
  bool hasPassphrase = false;
  std::string certFile, certKeyFile;
  bool hasCert = false, hasCertKey = false;
  bool plainHttp = false;
  int workers = 8;
  int readTimeout = 5;
};

// ADDR:PORT, ADDR an IPv4 address, a name, or an IPv6 one in brackets.
bool SplitListen(const std::string& text, std::string* host, int* port) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size() || colon + 6 < text.size()) return false;
  const std::string digits = text.substr(colon + 1);
  if (digits.find_first_not_of("0123456789") != std::string::npos) return false;
  *port = std::stoi(digits);
  *host = text.substr(0, colon);
  if (host->find(':') != std::string::npos && (host->front() != '[' || host->back() != ']')) return false;
  return *port <= 65535;
}

int Serve(const ServeOptions& options, CommandContext& context) {
  ServeSettings settings;
  if (!SplitListen(options.listen, &settings.host, &settings.port))
    return context.Usage("--listen takes ADDR:PORT (an IPv6 address in brackets), PORT 0 for any free one");
  if (options.hasCert != options.hasCertKey) return context.Usage("--tls-cert and --tls-key go together");
  const bool tls = options.hasCert;
  if (!tls && !IsLoopbackHost(settings.host)) {
    if (!options.plainHttp)
      return context.Usage("plain HTTP on an address other machines reach: give --tls-cert and --tls-key, or "
                           "--plain-http behind a reverse proxy that adds TLS");
    context.Warn("plain HTTP on an address other machines reach: a reverse proxy must add TLS");
  }
  settings.certFile = options.certFile;
  settings.keyFile = options.certKeyFile;
  settings.workers = options.workers;
  settings.readTimeoutSeconds = options.readTimeout;

  Ed25519PrivateKey key;
  if (const int rc = ReadPrivateKey(context, options.keyPath, options.hasPassphrase ? &options.passphraseFile : nullptr,
                                    &key);
      rc != kExitOk)
    return rc;
  DeskSettings desk;
  desk.key = &key;
  RateLimiter failedCodes(kFailedCodesPerMinute, 60);
  desk.failedCodes = &failedCodes;
  RateLimiter failedSignIns(kFailedSignInsPerTenMinutes, 600);
  desk.failedSignIns = &failedSignIns;
  desk.tls = tls;
  desk.now = [] { return static_cast<int64_t>(std::time(nullptr)); };

  // The register is opened (made, when new) before the desk listens, so that
  // an unusable one fails the command rather than every request.
  return WithRegister(context, options.reg, [&](Register&) {
    // SQLite takes one writer at a time, and its other connections wait for
    // the file's lock by sleeping and trying again, which under load leaves
    // the lock idle between writers: one connection shared in turn by the
    // workers hands it on at once. PostgreSQL writes side by side.
    const std::string location = RegisterLocation(options.reg.hasDb ? &options.reg.db : nullptr);
    RegisterPool pool(location, IsPostgresLocation(location) ? static_cast<size_t>(options.workers) : 1);
    desk.withRegister = [&pool](const std::function<void(Register&)>& body) { pool.With(body); };
    const Desk answers(desk);
    const std::string error = ServeDesk(answers, settings, [&](const std::string& url) {
      if (options.reg.json)
        context.Io().out << "{\"url\":\"" << url << "\"}" << std::endl;
      else
        context.Io().out << url << std::endl;
    }, context.Io().err);
    if (!error.empty()) return context.Fail(kExitServe, error);
    return context.Finish("");
  }, RegisterUse::kCreate);
}

}  // namespace

void DeclareRegisterServe(CommandDeclaration& command) {
  command.Summary("the licence desk: a web page and a JSON API for activations");
  auto options = std::make_shared<ServeOptions>();
  command.Describe(
      "Serves the licence desk over the register: at / a page where a customer\n"
      "pastes or chooses a fingerprint, types an activation code (register\n"
      "entitle) and downloads the licence; under /api/v1/ the same as JSON\n"
      "(docs/api.md). Each activation judges the request, takes a seat of the\n"
      "code's entitlement, signs with --key and records the licence in one\n"
      "transaction; the licence leaves only once it is recorded.\n"
      "Prints the URL it listens on as one line of standard output (--listen\n"
      "ADDR:0 takes a free port), and one line per request on standard error:\n"
      "time, client, method, path, status and duration (never a code or a\n"
      "licence). HTTPS with --tls-cert and --tls-key; plain HTTP on an address\n"
      "other machines reach only with --plain-http. SIGTERM or SIGINT: stops\n"
      "taking requests, finishes those under way, and exits 0.");
  DeclareRegisterOptions(command, &options->reg);
  command.Option("--listen", &options->listen, "ADDR:PORT", "where to listen (127.0.0.1:8080, [::1]:0, ...)");
  DeclareSigningKey(command, &options->keyPath, &options->passphraseFile, &options->hasPassphrase);
  command.Option("--tls-cert", &options->certFile, "FILE", "serve HTTPS with this PEM certificate (chain)",
                 &options->hasCert);
  command.Option("--tls-key", &options->certKeyFile, "FILE", "the certificate's PEM private key", &options->hasCertKey);
  command.Flag("--plain-http", &options->plainHttp, "allow plain HTTP on an address other machines reach");
  command.WholeNumber("--workers", &options->workers, 1, 256, "N", "requests answered at once (default 8)");
  command.WholeNumber("--read-timeout", &options->readTimeout, 1, 300, "SECONDS",
                      "a client that sends nothing for this long is cut off\n(default 5)");
  command.Required("--listen");
  command.ExitCodes({kExitKey, kExitRegister, kExitServe});
  command.Example("tallyvar register serve --listen 127.0.0.1:8080 --key vendor.key");
  command.Example("tallyvar register serve --listen 0.0.0.0:443 --key vendor.key --tls-cert desk.crt --tls-key desk.pem");
  command.Runs([options](CommandContext& context) { return Serve(*options, context); });
}
