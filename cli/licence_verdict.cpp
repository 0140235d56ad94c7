// What licence verify and activate share about a verdict: its exit code,
// its words, and the keys it was judged with.
#include <string>
#include <vector>

#include "cli/licence_commands.h"
#include "cli/lineescape.h"
#include "cli/subcommand.h"
#include "licence/utcstamp.h"
#include "licence/verify.h"

using namespace tallyvar::licence;

int LicenceExitCode(LicenceStatus status) {
  switch (status) {
    case LicenceStatus::kValid: return kExitOk;
    case LicenceStatus::kUnreadable: return kExitLicenceUnreadable;
    case LicenceStatus::kForged: return kExitLicenceForged;
    case LicenceStatus::kOtherProduct: return kExitLicenceProduct;
    case LicenceStatus::kNotYetValid: return kExitLicenceNotYet;
    case LicenceStatus::kExpired: return kExitLicenceExpired;
    case LicenceStatus::kOtherMachine: return kExitLicenceMachine;
    case LicenceStatus::kUnknownKey: return kExitLicenceKey;
    case LicenceStatus::kRevoked: return kExitLicenceRevoked;
    case LicenceStatus::kClockSetBack: return kExitClockSetBack;
  }
  return kExitLicenceUnreadable;
}

std::string LicenceJudgement(const LicenceVerdict& verdict, int64_t now, const LicenceChecks& checks,
                             const std::string* markPath) {
  const LicenceTerms& terms = verdict.licence.terms;
  const std::string tolerance = LicenceTolerance(terms.policy);
  std::string words = LicenceStatusText(verdict.status);
  std::vector<std::string> reasons;
  switch (verdict.status) {
    case LicenceStatus::kUnreadable:
      return LicenceReadText(verdict.readCode, verdict.readField);
    case LicenceStatus::kOtherProduct: reasons.push_back("not the product --product names"); break;
    case LicenceStatus::kNotYetValid:
      reasons.push_back("valid from " + FormatUtcStamp(terms.notBefore) + ", now " + FormatUtcStamp(now) +
                        " (UTC)");
      break;
    case LicenceStatus::kExpired:
      reasons.push_back("valid until " + FormatUtcStamp(terms.expires) + ", now " + FormatUtcStamp(now) +
                        " (UTC)");
      break;
    case LicenceStatus::kOtherMachine: reasons = IdentityFailures(verdict.identity, tolerance); break;
    case LicenceStatus::kValid: {
      const std::string tolerated = ToleratedDifference(verdict.identity, tolerance);
      if (!tolerated.empty()) reasons.push_back(tolerated);
      break;
    }
    case LicenceStatus::kUnknownKey:
      reasons.push_back("key id " + verdict.keyId + " (give its public key with --pub)");
      break;
    case LicenceStatus::kClockSetBack:
      reasons.push_back("now " + FormatUtcStamp(now) + ", but this licence was verified at " +
                        FormatUtcStamp(checks.lastSeen) + " (UTC)");
      // The way out when the clock was ahead then, rather than behind now.
      if (markPath)
        reasons.push_back("if that time was wrong (the clock was ahead then) and now is right, remove " +
                          EscapeText(*markPath, EscapeAs::kValue) + ", which holds only that time, and verify again");
      break;
    case LicenceStatus::kForged:
    case LicenceStatus::kRevoked: break;
  }
  for (size_t i = 0; i < reasons.size(); ++i) words += (i == 0 ? ": " : "; ") + reasons[i];
  return words;
}

bool TrustedVerdict(LicenceStatus status) {
  return status != LicenceStatus::kUnreadable && status != LicenceStatus::kForged &&
         status != LicenceStatus::kUnknownKey;
}

int ReadPublicKeys(CommandContext& context, const std::vector<std::string>& paths, PublicKeys* keys) {
  for (const std::string& path : paths) {
    Ed25519PublicKey key;
    if (const int rc = ReadPublicKey(context, path, &key); rc != kExitOk) return rc;
    keys->push_back(key);
  }
  return kExitOk;
}
