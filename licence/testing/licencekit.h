// Test kit: a vendor key made at test time (never stored), a fingerprint's
// facts and licence terms to issue from them.
#ifndef TALLYVAR_LICENCE_TESTING_LICENCEKIT_H_
#define TALLYVAR_LICENCE_TESTING_LICENCEKIT_H_

#include <gtest/gtest.h>

#include <string>

#include "licence/ed25519.h"
#include "licence/identity.h"
#include "licence/issue.h"
#include "licence/licencetext.h"
#include "licence/utcstamp.h"

namespace licencekit {

using namespace tallyvar::licence;

inline int64_t Stamp(const char* text) {
  int64_t seconds = 0;
  EXPECT_TRUE(ParseUtcStamp(text, &seconds)) << text;
  return seconds;
}

inline Keys Fingerprint() {
  return {{"host.fpguid", "{6B29FC40-CA47-1067-B31D-00DD010662DA}"},
          {"host.fpdate", "20270301-101500"},
          {"host.hostname", "WS-0142"},
          {"host.productkey", "00330-80000-00000-AA123"},
          {"host.macaddress", "001A2B3C4D5E"}};
}

// One year from 2027-03-01, two features, exact identity.
inline LicenceTerms Terms() {
  LicenceTerms terms;
  terms.product = "Tallyvar Reports";
  terms.holder = "Example Ltd";
  terms.issued = Stamp("20270301-120000");
  terms.notBefore = terms.issued;
  terms.expires = Stamp("20280229-235959");
  terms.features = {"export", "audit"};
  return terms;
}

struct Vendor {
  Ed25519PrivateKey key;
  Ed25519PublicKey pub;

  Vendor() {
    EXPECT_TRUE(Ed25519PrivateKey::Generate(&key));
    EXPECT_TRUE(key.PublicKey(&pub));
  }

  std::string Issue(const LicenceTerms& terms = Terms(), const Keys& facts = Fingerprint()) const {
    std::string text, error;
    EXPECT_TRUE(IssueLicence(terms, facts, key, &text, &error)) << error;
    return text;
  }

  // The licence as the first format wrote it: the same terms, no key line,
  // signed by this key.
  std::string IssueFormat1(const LicenceTerms& terms = Terms(), const Keys& facts = Fingerprint()) const {
    LicenceText read;
    EXPECT_EQ(ReadLicenceText(Issue(terms, facts), &read), LicenceReadCode::kRead);
    read.terms.format = 1;
    read.terms.keyId.clear();
    std::string body;
    size_t field = 0;
    EXPECT_TRUE(WriteLicenceBody(read.terms, &body, &field)) << LicenceFieldName(field);
    uint8_t signature[kEd25519SignatureBytes];
    EXPECT_TRUE(key.Sign(body, signature));
    return FramedLicence(body, signature);
  }
};

}  // namespace licencekit

#endif  // TALLYVAR_LICENCE_TESTING_LICENCEKIT_H_
