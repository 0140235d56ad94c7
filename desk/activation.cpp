#include "desk/activation.h"

#include "collector/fingerprinttext.h"
#include "container/klicencefile.h"
#include "register/activationcode.h"
#include "register/entitlements.h"
#include "register/issuerecorded.h"

using namespace tallyvar::licence;
using tallyvar::container::Keys;

namespace {

// The product key's digest is shown as its tail, as the register's commands do.
std::string Shown(size_t f, const std::optional<std::string>& value) {
  if (!value) return std::string();
  return f == 1 ? "..." + *value : *value;
}

Activation Refused(ActivationRefusal refusal, const std::string& message) {
  Activation a;
  a.refusal = refusal;
  a.message = message;
  return a;
}

}  // namespace

ActivationInput ReadActivationInput(std::string_view fingerprintText, std::string_view typedCode) {
  ActivationInput read;
  const CodeReadCode codeRead = ReadActivationCode(typedCode, &read.code);
  if (codeRead != CodeReadCode::kRead) {
    read.refused = Refused(ActivationRefusal::kCodeForm, CodeReadText(codeRead));
    return read;
  }
  std::string input(fingerprintText.substr(0, kMaxFingerprintText + 1));
  int rc = kLicenceCodecError;
  if (input.size() <= kMaxFingerprintText) {
    std::string decoded = input;
    DecodeTextForm(&decoded);
    const std::string sealed = ExtractSealedText(decoded);
    KLicenceFile container("", nullptr, 1);
    rc = container.Deserialize(sealed.data(), sealed.size());
    if (rc == kLicenceSuccess) tallyvar::container::AppendKeys(container, &read.fingerprint);
  }
  if (rc != kLicenceSuccess) {
    read.refused = Refused(ActivationRefusal::kFingerprint, SealedReadFailure(input, rc));
    read.refused.containerCode = rc;
  }
  return read;
}

Activation Activate(Register& reg, std::string_view fingerprintText, std::string_view typedCode,
                    const Ed25519PrivateKey& key, int64_t now) {
  return Activate(reg, ReadActivationInput(fingerprintText, typedCode), key, now);
}

Activation Activate(Register& reg, const ActivationInput& input, const Ed25519PrivateKey& key, int64_t now) {
  if (input.refused.refusal != ActivationRefusal::kNone) return input.refused;
  const std::string& canonical = input.code;
  const Keys& fingerprint = input.fingerprint;
  Activation done;
  try {
    reg.Transaction(true, [&] {
      QueueActivation(reg);
      done = Activation();
      const std::optional<EntitlementRecord> entitlement = EntitlementOfCode(reg, canonical);
      if (!entitlement) {
        done = Refused(ActivationRefusal::kUnknownCode, "no order has this activation code");
        return;
      }
      if (EntitlementEnded(*entitlement, now)) {
        done = Refused(ActivationRefusal::kEndedCode, "this activation code has ended");
        return;
      }
      AddOptions add;
      add.customer = entitlement->terms.customer;
      add.product = entitlement->terms.product;
      add.note = "activated by code ...-" + entitlement->codeTail;
      add.policy.tolerate = 1;
      const IssuedRecord issued =
          IssueRecorded(reg, fingerprint, add, EntitlementLicenceTerms(entitlement->terms, now), key,
                        [&](const AddResult& added) {
                          return TakeEntitlementSeat(reg, *entitlement, *added.machine, added.request, now);
                        });
      LinkEntitlementLicence(reg, entitlement->id, issued.licence.serial);
      done.licence = issued.licence.terms;
      done.serial = issued.licence.serial;
      done.machine = issued.licence.machine;
      done.known = issued.licence.seat != "new";
      done.superseded = issued.superseded;
      if (issued.added.outcome == AddOutcome::kKnown && !issued.added.matches.empty()) {
        const Candidate& match = issued.added.matches.front();
        for (size_t f = 0; f < kIdentityFactCount; ++f)
          if (match.facts[f].state != FactState::kSame)
            done.changed.push_back({kIdentityFacts[f].name, Shown(f, match.facts[f].before),
                                    Shown(f, match.facts[f].after)});
      }
      // A new machine took a free seat; a reissue keeps the one it held.
      done.seatsUsed = entitlement->seatsUsed + (done.known ? 0 : 1);
      done.seats = entitlement->terms.machines;
    });
  } catch (const RegisterRefusal& refusal) {
    switch (refusal.What()) {
      case RegisterRefusal::kSeatLimit: return Refused(ActivationRefusal::kSeatLimit, refusal.what());
      case RegisterRefusal::kAmbiguous:
        return Refused(ActivationRefusal::kAmbiguous,
                       "this fingerprint matches several registered machines; the vendor must say which it is");
      default: throw;
    }
  } catch (const LicenceTermsRefused& refused) {
    return Refused(ActivationRefusal::kLicenceTerms, std::string("no licence can be made: ") + refused.what());
  }
  return done;
}
