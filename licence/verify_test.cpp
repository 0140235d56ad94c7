#include "licence/verify.h"

#include <gtest/gtest.h>

#include <string>

#include "licence/hex.h"
#include "licence/testing/licencekit.h"

using namespace tallyvar::licence;

namespace {

using licencekit::Stamp;
using licencekit::Vendor;

const int64_t kDuringTerm = licencekit::Stamp("20270601-000000");
const ExpectedProduct kAny = ExpectedProduct::Any();

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

// The line of `text` that starts with `prefix`, line break included.
std::string LineOf(const std::string& text, const std::string& prefix) {
  const size_t start = text.find("\n" + prefix) + 1;
  return text.substr(start, text.find('\n', start) + 1 - start);
}

// Every value changed to another in its accepted form, one byte flipped in
// the signature, the structure broken in each way the format forbids, and a
// licence from another vendor: each refused with its own status.
TEST(VerifyLicence, RefusesEveryAlteration) {
  const Vendor vendor, otherVendor;
  LicenceTerms terms = licencekit::Terms();
  const std::string good = vendor.Issue(terms);
  const Keys host = licencekit::Fingerprint();
  ASSERT_EQ(VerifyLicence(good, vendor.pub, kAny, host, kDuringTerm).status, LicenceStatus::kValid);

  std::string crlf;
  for (char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  ASSERT_EQ(VerifyLicence(crlf, vendor.pub, kAny, host, kDuringTerm).status, LicenceStatus::kValid);
  const std::string noFinalBreak = good.substr(0, good.size() - 1);
  ASSERT_EQ(VerifyLicence(noFinalBreak, vendor.pub, kAny, host, kDuringTerm).status, LicenceStatus::kValid);

  const std::string serial = LineOf(good, "serial="), salt = LineOf(good, "salt=");
  const std::string hostname = LineOf(good, "host.hostname="), signature = LineOf(good, "signature=");
  auto flipFirstDigit = [&](const std::string& line) {
    std::string changed = line;
    const size_t at = changed.find('=') + 1;
    changed[at] = changed[at] == '0' ? '1' : '0';
    return Replaced(good, line, changed);
  };

  struct Case {
    const char* what;
    std::string text;
    LicenceStatus status;
    LicenceReadCode read;
  };
  const LicenceStatus kForged = LicenceStatus::kForged, kUnreadable = LicenceStatus::kUnreadable;
  const LicenceReadCode kRead = LicenceReadCode::kRead;
  const Case cases[] = {
      {"serial", flipFirstDigit(serial), kForged, kRead},
      {"product", Replaced(good, "product=Tallyvar Reports", "product=Tallyvar Reportz"), kForged, kRead},
      {"holder", Replaced(good, "holder=Example Ltd", "holder=Example Ltc"), kForged, kRead},
      {"issued", Replaced(good, "issued=20270301-120000", "issued=20270301-120001"), kForged, kRead},
      {"notbefore", Replaced(good, "notbefore=20270301-120000", "notbefore=20270301-110000"), kForged,
       kRead},
      {"expires", Replaced(good, "expires=20280229-235959", "expires=never"), kForged, kRead},
      {"features", Replaced(good, "features=audit,export", "features=audit,export,print"), kForged,
       kRead},
      {"tolerate", Replaced(good, "tolerate=0", "tolerate=2"), kForged, kRead},
      {"require", Replaced(good, "require=\n", "require=host.productkey\n"), kForged, kRead},
      {"request", Replaced(good, "00DD010662DA}", "00DD010662DB}"), kForged, kRead},
      {"salt", flipFirstDigit(salt), kForged, kRead},
      {"a fact's digest", flipFirstDigit(hostname), kForged, kRead},
      {"a fact's digest removed", Replaced(good, hostname, "host.hostname=\n"), kForged, kRead},
      {"one signature byte", flipFirstDigit(signature), kForged, kRead},
      {"another vendor's key", otherVendor.Issue(terms), LicenceStatus::kUnknownKey, kRead},
      {"the key id", Replaced(good, "key=" + vendor.pub.KeyId(), "key=" + otherVendor.pub.KeyId()),
       LicenceStatus::kUnknownKey, kRead},
      {"format", Replaced(good, "format=2", "format=3"), kUnreadable, LicenceReadCode::kBadValue},
      {"format 1 with a key line", Replaced(good, "format=2", "format=1"), kUnreadable,
       LicenceReadCode::kUnknownField},
      {"format 2 without its key line", Replaced(good, LineOf(good, "key="), ""), kUnreadable,
       LicenceReadCode::kFieldOutOfPlace},
      {"fields reordered", Replaced(good, serial + "product=", "product="), kUnreadable,
       LicenceReadCode::kFieldOutOfPlace},
      {"a field duplicated", Replaced(good, salt, salt + salt), kUnreadable,
       LicenceReadCode::kDuplicateField},
      {"an unknown field", Replaced(good, salt, "seats=5\n" + salt), kUnreadable,
       LicenceReadCode::kUnknownField},
      {"a field missing", Replaced(good, salt, ""), kUnreadable, LicenceReadCode::kFieldOutOfPlace},
      {"the signature missing", Replaced(good, signature, ""), kUnreadable,
       LicenceReadCode::kMissingField},
      {"a line without '='", Replaced(good, salt, "salt\n"), kUnreadable, LicenceReadCode::kBadLine},
      {"a blank line", Replaced(good, salt, "\n" + salt), kUnreadable, LicenceReadCode::kBadLine},
      {"trailing junk", good + "x", kUnreadable, LicenceReadCode::kJunkAfterFrame},
      {"a blank line after the frame", good + "\n", kUnreadable, LicenceReadCode::kJunkAfterFrame},
      {"a second licence after the frame", good + good, kUnreadable, LicenceReadCode::kJunkAfterFrame},
      {"no closing line", good.substr(0, good.size() - 2), kUnreadable, LicenceReadCode::kNoClosing},
      {"a byte-order mark", "\xEF\xBB\xBF" + good, kUnreadable, LicenceReadCode::kNoOpening},
      {"white space before the frame", " " + good, kUnreadable, LicenceReadCode::kNoOpening},
      {"a fingerprint's frame", Replaced(good, "LICENCE:[", "FINGERPRINT:["), kUnreadable,
       LicenceReadCode::kNoOpening},
      {"empty", "", kUnreadable, LicenceReadCode::kNoOpening},
      {"oversized", good + std::string(kMaxLicenceBytes, 'x'), kUnreadable, LicenceReadCode::kTooLarge},
  };
  for (const Case& c : cases) {
    const LicenceVerdict verdict = VerifyLicence(c.text, vendor.pub, kAny, host, kDuringTerm);
    EXPECT_EQ(verdict.status, c.status) << c.what << "\n" << c.text.substr(0, 2000);
    EXPECT_EQ(verdict.readCode, c.read) << c.what;
    // Nothing unverified comes out.
    EXPECT_EQ(verdict.licence.terms.product, "") << c.what;
  }
}

// A vendor moving to a new key: licences from either key verify when the
// verifier holds both; a licence from a key it lacks is told apart from a
// forgery and names that key; a format=1 licence, which names no key,
// verifies under whichever key signed it.
TEST(VerifyLicence, HoldsSeveralKeys) {
  const Vendor oldKey, newKey, stranger;
  const Keys host = licencekit::Fingerprint();
  const PublicKeys both = {oldKey.pub, newKey.pub}, onlyNew = {newKey.pub}, none = {};
  struct Case {
    const char* what;
    std::string text;
    const PublicKeys* keys;
    LicenceStatus status;
    std::string keyId;
  };
  const Case cases[] = {
      {"the old key's, both held", oldKey.Issue(), &both, LicenceStatus::kValid, ""},
      {"the new key's, both held", newKey.Issue(), &both, LicenceStatus::kValid, ""},
      {"the old key's, only the new held", oldKey.Issue(), &onlyNew, LicenceStatus::kUnknownKey,
       oldKey.pub.KeyId()},
      {"a stranger's", stranger.Issue(), &both, LicenceStatus::kUnknownKey, stranger.pub.KeyId()},
      {"no key held", newKey.Issue(), &none, LicenceStatus::kUnknownKey, newKey.pub.KeyId()},
      {"format 1, the old key's, both held", oldKey.IssueFormat1(), &both, LicenceStatus::kValid, ""},
      {"format 1, the new key's, both held", newKey.IssueFormat1(), &both, LicenceStatus::kValid, ""},
      {"format 1, the old key's, only the new held", oldKey.IssueFormat1(), &onlyNew,
       LicenceStatus::kForged, ""},
  };
  for (const Case& c : cases) {
    const LicenceVerdict verdict = VerifyLicence(c.text, *c.keys, kAny, host, kDuringTerm);
    EXPECT_EQ(verdict.status, c.status) << c.what;
    EXPECT_EQ(verdict.keyId, c.keyId) << c.what;
    if (c.status != LicenceStatus::kValid) {
      EXPECT_EQ(verdict.licence.terms.product, "") << c.what;
    }
  }
  ASSERT_EQ(oldKey.pub.KeyId().size(), kKeyIdDigits);
  EXPECT_NE(oldKey.pub.KeyId(), newKey.pub.KeyId());
}

// A revocation list refuses the serials it names and no other; the clock is
// judged against the last time the caller saw the licence verified.
TEST(VerifyLicence, RefusesARevokedSerialAndAClockSetBack) {
  const Vendor vendor;
  const Keys host = licencekit::Fingerprint();
  const PublicKeys keys = {vendor.pub};
  const std::string listed = vendor.Issue(), other = vendor.Issue();
  LicenceText read;
  ASSERT_EQ(ReadLicenceText(listed, &read), LicenceReadCode::kRead);
  RevocationList list;
  list.serials = {ToHex(read.terms.serial, kSerialBytes)};
  LicenceChecks revoking;
  revoking.revoked = &list;
  EXPECT_EQ(VerifyLicence(listed, keys, kAny, host, kDuringTerm, revoking).status, LicenceStatus::kRevoked);
  EXPECT_EQ(VerifyLicence(other, keys, kAny, host, kDuringTerm, revoking).status, LicenceStatus::kValid);
  const RevocationList empty;
  revoking.revoked = &empty;
  EXPECT_EQ(VerifyLicence(listed, keys, kAny, host, kDuringTerm, revoking).status, LicenceStatus::kValid);

  struct Case {
    const char* what;
    int64_t behind;  // seconds the clock is behind the last-seen time
    LicenceStatus status;
  };
  const Case cases[] = {
      {"ahead", -3600, LicenceStatus::kValid},
      {"set back an hour", 3600, LicenceStatus::kValid},
      {"set back a day exactly", kClockSlack, LicenceStatus::kValid},
      {"set back a day and a second", kClockSlack + 1, LicenceStatus::kClockSetBack},
      {"set back 25 hours", 25 * 3600, LicenceStatus::kClockSetBack},
  };
  for (const Case& c : cases) {
    LicenceChecks clock;
    clock.hasLastSeen = true;
    clock.lastSeen = kDuringTerm + c.behind;
    EXPECT_EQ(VerifyLicence(listed, keys, kAny, host, kDuringTerm, clock).status, c.status) << c.what;
  }
  // A clock set back into the licence's term is still refused: the set-back
  // check comes before the dates.
  LicenceChecks clock;
  clock.hasLastSeen = true;
  clock.lastSeen = Stamp("20290101-000000");
  EXPECT_EQ(VerifyLicence(listed, keys, kAny, host, kDuringTerm, clock).status, LicenceStatus::kClockSetBack);
}

TEST(VerifyLicence, RefusesTheLicenceAlteredInAnyByte) {
  const Vendor vendor;
  const std::string good = vendor.Issue();
  const Keys host = licencekit::Fingerprint();
  for (size_t i = 0; i < good.size(); ++i) {
    std::string altered = good;
    altered[i] ^= 0x01;
    const LicenceStatus status = VerifyLicence(altered, vendor.pub, kAny, host, kDuringTerm).status;
    EXPECT_TRUE(status == LicenceStatus::kUnreadable || status == LicenceStatus::kForged ||
                status == LicenceStatus::kUnknownKey)
        << "byte " << i << " of\n" << altered;
  }
}

TEST(VerifyLicence, JudgesTheDatesAtTheirEdges) {
  const Vendor vendor;
  LicenceTerms terms = licencekit::Terms();
  terms.notBefore = Stamp("20280228-000000");
  terms.expires = Stamp("20280229-235959");  // a leap day, its last second
  const std::string text = vendor.Issue(terms);
  terms.perpetual = true;
  const std::string perpetual = vendor.Issue(terms);
  const Keys host = licencekit::Fingerprint();
  struct Case {
    const std::string* text;
    const char* now;
    LicenceStatus status;
  };
  const Case cases[] = {
      {&text, "20280227-235959", LicenceStatus::kNotYetValid},
      {&text, "20280228-000000", LicenceStatus::kValid},
      {&text, "20280229-235959", LicenceStatus::kValid},
      {&text, "20280301-000000", LicenceStatus::kExpired},
      {&perpetual, "20280227-235959", LicenceStatus::kNotYetValid},
      {&perpetual, "99991231-235959", LicenceStatus::kValid},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VerifyLicence(*c.text, vendor.pub, kAny, host, Stamp(c.now)).status, c.status) << c.now;
}

TEST(VerifyLicence, ChecksInOrderProductDatesMachine) {
  const Vendor vendor;
  const std::string text = vendor.Issue();
  Keys otherHost = licencekit::Fingerprint();
  otherHost[4].second = "02005E102030";
  const std::string product = "Tallyvar Reports", other = "Another Product";
  const int64_t late = Stamp("20290101-000000");
  EXPECT_EQ(VerifyLicence(text, vendor.pub, ExpectedProduct(other), otherHost, late).status,
            LicenceStatus::kOtherProduct);
  EXPECT_EQ(VerifyLicence(text, vendor.pub, ExpectedProduct(product), otherHost, late).status,
            LicenceStatus::kExpired);
  const LicenceVerdict verdict = VerifyLicence(text, vendor.pub, ExpectedProduct(product), otherHost, kDuringTerm);
  EXPECT_EQ(verdict.status, LicenceStatus::kOtherMachine);
  EXPECT_EQ(verdict.licence.terms.product, product);
  EXPECT_EQ(verdict.identity.states[2], FactState::kChanged);
  EXPECT_EQ(verdict.identity.differing, 1u);
}

// The licence's own tolerance and required facts, judged as match judges them.
TEST(VerifyLicence, JudgesTheMachineUnderTheLicencesPolicy) {
  const Vendor vendor;
  const Keys issuedFor = licencekit::Fingerprint();
  Keys newMac = issuedFor, newMacAndName = issuedFor, noKey = issuedFor;
  newMac[4].second = "02005E102030";
  newMacAndName[4].second = "02005E102030";
  newMacAndName[2].second = "WS-0143";
  noKey.erase(noKey.begin() + 3);
  Keys issuedWithoutKey = issuedFor;
  issuedWithoutKey.erase(issuedWithoutKey.begin() + 3);
  // "n/a": the placeholder of a fact the collector could not read.
  Keys unreadMac = issuedFor, unreadMacNewName = issuedFor;
  unreadMac[4].second = "n/a";
  unreadMacNewName[4].second = "n/a";
  unreadMacNewName[2].second = "WS-0143";

  struct Case {
    const char* what;
    int tolerate;
    bool requireMac;
    const Keys* issuedFrom;
    const Keys* host;
    LicenceStatus status;
    FactState mac;
  };
  const LicenceStatus kValid = LicenceStatus::kValid, kOther = LicenceStatus::kOtherMachine;
  const Case cases[] = {
      {"the same machine", 0, false, &issuedFor, &issuedFor, kValid, FactState::kSame},
      {"another MAC", 0, false, &issuedFor, &newMac, kOther, FactState::kChanged},
      {"another MAC, one tolerated", 1, false, &issuedFor, &newMac, kValid, FactState::kChanged},
      {"another MAC, tolerated but required", 1, true, &issuedFor, &newMac, kOther,
       FactState::kChanged},
      {"two changed, one tolerated", 1, false, &issuedFor, &newMacAndName, kOther,
       FactState::kChanged},
      {"two changed, two tolerated", 2, false, &issuedFor, &newMacAndName, kValid,
       FactState::kChanged},
      {"the host lacks a fact", 0, false, &issuedFor, &noKey, kOther, FactState::kSame},
      {"the host lacks a fact, tolerated", 1, false, &issuedFor, &noKey, kValid, FactState::kSame},
      {"both lack a fact", 1, false, &issuedWithoutKey, &noKey, kValid, FactState::kSame},
      {"both lack a fact, one more differs", 1, false, &issuedWithoutKey, &newMacAndName, kOther,
       FactState::kChanged},
      {"the fingerprint lacked a fact", 1, false, &issuedWithoutKey, &issuedFor, kValid,
       FactState::kSame},
      {"the host cannot read its MAC", 0, false, &issuedFor, &unreadMac, kOther, FactState::kMissing},
      {"the host cannot read its MAC, tolerated", 1, false, &issuedFor, &unreadMac, kValid,
       FactState::kMissing},
      {"n/a on both sides is no match", 1, false, &unreadMac, &unreadMacNewName, kOther,
       FactState::kAbsent},
      {"n/a on both sides, tolerated", 1, false, &unreadMac, &unreadMac, kValid, FactState::kAbsent},
  };
  for (const Case& c : cases) {
    LicenceTerms terms = licencekit::Terms();
    terms.policy.tolerate = c.tolerate;
    terms.policy.required[2] = c.requireMac;
    const LicenceVerdict verdict =
        VerifyLicence(vendor.Issue(terms, *c.issuedFrom), vendor.pub, kAny, *c.host, kDuringTerm);
    EXPECT_EQ(verdict.status, c.status) << c.what;
    EXPECT_EQ(verdict.identity.states[2], c.mac) << c.what;
  }
}

}  // namespace
