// Costs of issuing and of reading and checking a licence, beside OpenSSL's
// raw Ed25519 check (and signature) of the same body: what the format and
// the verdict add to the signature itself. Compare the medians:
//   licence_bench --benchmark_repetitions=15 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "licence/issue.h"
#include "licence/opensslowners.h"
#include "licence/revocation.h"
#include "licence/utcstamp.h"
#include "licence/verify.h"

using namespace tallyvar::licence;

namespace {

struct Setup {
  Ed25519PrivateKey key;
  Ed25519PublicKey pub;
  PkeyOwner rawKey;  // the same public key, held by OpenSSL alone
  Keys facts = {{"host.fpguid", "{6B29FC40-CA47-1067-B31D-00DD010662DA}"},
                 {"host.fpdate", "20270301-101500"},
                 {"host.hostname", "WS-0142"},
                 {"host.productkey", "00330-80000-00000-AA123"},
                 {"host.macaddress", "001A2B3C4D5E"}};
  LicenceTerms terms;
  std::string text;
  LicenceText read;
  int64_t now = 0;

  Setup() {
    std::string error;
    uint8_t raw[kEd25519KeyBytes];
    terms.product = "Tallyvar Reports";
    terms.holder = "Example Ltd";
    terms.features = {"audit", "export"};
    terms.policy.tolerate = 1;
    if (!Ed25519PrivateKey::Generate(&key) || !key.PublicKey(&pub) || !pub.Raw(raw) ||
        !ParseUtcStamp("20270301-120000", &terms.issued) ||
        !ParseUtcStamp("20270601-000000", &now))
      std::abort();
    terms.notBefore = terms.issued;
    terms.perpetual = true;
    rawKey.reset(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw, sizeof raw));
    if (rawKey == nullptr || !IssueLicence(terms, facts, key, &text, &error) ||
        ReadLicenceText(text, &read) != LicenceReadCode::kRead)
      std::abort();
  }
};

Setup& Shared() {
  static Setup setup;
  return setup;
}

void BM_VerifyLicence(benchmark::State& state) {
  Setup& s = Shared();
  for (auto _ : state) {
    const LicenceVerdict verdict = VerifyLicence(s.text, s.pub, ExpectedProduct::Any(), s.facts, s.now);
    if (verdict.status != LicenceStatus::kValid) state.SkipWithError(LicenceStatusText(verdict.status));
    benchmark::DoNotOptimize(verdict);
  }
}
BENCHMARK(BM_VerifyLicence);

// The floor: one EVP_DigestVerify of the body with a fresh context, as any
// caller of OpenSSL pays.
void BM_RawEd25519Verify(benchmark::State& state) {
  Setup& s = Shared();
  const std::string& body = s.read.body;
  for (auto _ : state) {
    const MdCtxOwner context(EVP_MD_CTX_new());
    const bool valid =
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, s.rawKey.get()) == 1 &&
        EVP_DigestVerify(context.get(), s.read.signature, sizeof s.read.signature,
                         reinterpret_cast<const unsigned char*>(body.data()), body.size()) == 1;
    if (!valid) state.SkipWithError("not valid");
  }
}
BENCHMARK(BM_RawEd25519Verify);

void BM_IssueLicence(benchmark::State& state) {
  Setup& s = Shared();
  std::string text, error;
  for (auto _ : state) {
    if (!IssueLicence(s.terms, s.facts, s.key, &text, &error)) state.SkipWithError("not issued");
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_IssueLicence);

// The floor of issuing: one signature of a body of the same size.
void BM_RawEd25519Sign(benchmark::State& state) {
  Setup& s = Shared();
  uint8_t signature[kEd25519SignatureBytes];
  for (auto _ : state) {
    if (!s.key.Sign(s.read.body, signature)) state.SkipWithError("not signed");
    benchmark::DoNotOptimize(signature);
  }
}
BENCHMARK(BM_RawEd25519Sign);

// Reading and checking a revocation list of N serials: linear in N, up to
// the bound of kMaxRevokedSerials (the time per serial stays flat).
void BM_CheckRevocationList(benchmark::State& state) {
  Setup& s = Shared();
  std::vector<std::string> serials;
  for (int64_t i = 0; i < state.range(0); ++i) {
    char serial[33];
    std::snprintf(serial, sizeof serial, "%032llx", static_cast<unsigned long long>(i) * 2654435761ull);
    serials.push_back(serial);
  }
  std::string text, error;
  if (!IssueRevocationList(s.terms.issued, serials, s.key, &text, &error)) std::abort();
  for (auto _ : state) {
    RevocationList list;
    if (CheckRevocationList(text, {s.pub}, &list, nullptr) != RevocationStatus::kTrusted)
      state.SkipWithError("not trusted");
    benchmark::DoNotOptimize(list);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CheckRevocationList)->Arg(10000)->Arg(100000)->Arg(static_cast<int64_t>(kMaxRevokedSerials))
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
