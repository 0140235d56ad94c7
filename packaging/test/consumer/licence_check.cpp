// A vendor's application checking its licence with the installed
// Tallyvar::licence:
//   licence_check PUBLIC_KEY LICENCE PRODUCT NOW name=value...   the facts given
//   licence_check PUBLIC_KEY LICENCE PRODUCT NOW --host          (Windows) this host's
// PRODUCT is the product the application is; NOW is yyyymmdd-hhmmss (UTC). Prints "licence: STATUS", then for a licence
// whose signature verified "product: NAME" and one "fact: STATE NAME" line
// per identity fact. Exit 0 for a valid licence, 1 otherwise or on an error.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "licence/utcstamp.h"
#include "licence/verify.h"
#ifdef _WIN32
#include "licence/hostfacts.h"
#endif

using namespace tallyvar::licence;

namespace {

bool ReadFile(const char* path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return static_cast<bool>(in) || in.eof();
}

}  // namespace

int main(int argc, char** argv) {
  std::string pem, text;
  int64_t now = 0;
  if (argc < 5 || !ReadFile(argv[1], &pem) || !ReadFile(argv[2], &text) || !ParseUtcStamp(argv[4], &now)) {
    std::fprintf(stderr, "usage: licence_check PUBLIC_KEY LICENCE PRODUCT yyyymmdd-hhmmss (name=value... | --host)\n");
    return 1;
  }
  Ed25519PublicKey key;
  if (const KeyReadCode code = Ed25519PublicKey::FromPem(pem, &key); code != KeyReadCode::kRead) {
    std::fprintf(stderr, "public key: %s\n", KeyReadText(code));
    return 1;
  }
  HostFacts facts;  // name=value facts, or the host's own with its adapters' MACs
  for (int i = 5; i < argc; ++i) {
    const std::string arg = argv[i];
#ifdef _WIN32
    if (arg == "--host") {
      std::string unreadable;
      if (!GatherHostFacts(&facts, &unreadable)) {
        std::fprintf(stderr, "host facts: none could be read (%s)\n", unreadable.c_str());
        return 1;
      }
      continue;
    }
#endif
    const size_t equals = arg.find('=');
    if (equals == std::string::npos) {
      std::fprintf(stderr, "not name=value: %s\n", argv[i]);
      return 1;
    }
    facts.facts.emplace_back(arg.substr(0, equals), arg.substr(equals + 1));
  }

  const LicenceVerdict verdict = VerifyLicence(text, key, ExpectedProduct(argv[3]), facts, now);
  std::printf("licence: %s\n", LicenceStatusText(verdict.status));
  if (verdict.status != LicenceStatus::kUnreadable && verdict.status != LicenceStatus::kForged) {
    std::printf("product: %s\n", verdict.licence.terms.product.c_str());
    for (size_t f = 0; f < kIdentityFactCount; ++f)
      std::printf("fact: %s %s\n", FactStateWord(verdict.identity.states[f]), kIdentityFacts[f].name);
  }
  return verdict.status == LicenceStatus::kValid ? 0 : 1;
}
