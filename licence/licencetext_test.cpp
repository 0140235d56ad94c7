#include "licence/licencetext.h"

#include <gtest/gtest.h>

#include <string>

#include "licence/hex.h"
#include "licence/testing/licencekit.h"

using namespace tallyvar::licence;

namespace {

using licencekit::Vendor;

// The licence with the line that starts with `prefix` replaced by `line`.
std::string WithLine(std::string text, const std::string& prefix, const std::string& line) {
  const size_t start = text.find("\n" + prefix) + 1;
  const size_t end = text.find('\n', start);
  return text.replace(start, end - start, line);
}

TEST(LicenceText, ReadsBackWhatIssueWrote) {
  const Vendor vendor;
  const std::string text = vendor.Issue();
  LicenceText read;
  ASSERT_EQ(ReadLicenceText(text, &read), LicenceReadCode::kRead) << text;
  const LicenceTerms& t = read.terms;
  EXPECT_EQ(t.product, "Tallyvar Reports");
  EXPECT_EQ(t.holder, "Example Ltd");
  EXPECT_EQ(t.issued, licencekit::Stamp("20270301-120000"));
  EXPECT_EQ(t.expires, licencekit::Stamp("20280229-235959"));
  EXPECT_FALSE(t.perpetual);
  EXPECT_EQ(t.features, (std::vector<std::string>{"audit", "export"}));
  EXPECT_EQ(t.request, "{6B29FC40-CA47-1067-B31D-00DD010662DA}");
  std::string body;
  size_t field = 0;
  ASSERT_TRUE(WriteLicenceBody(t, &body, &field));
  EXPECT_EQ(body, read.body);  // one spelling: writing the terms gives the signed bytes
  EXPECT_EQ(text.rfind("LICENCE:[\nformat=2\nkey=" + vendor.pub.KeyId() + "\nserial=", 0), 0u) << text;
  EXPECT_EQ(t.format, 2);
  EXPECT_EQ(t.keyId, vendor.pub.KeyId());
  EXPECT_NE(text.find("\nsignature="), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 3), "\n]\n");
  // Values never appear: only their digests.
  for (const char* value : {"WS-0142", "00330-80000-00000-AA123", "001A2B3C4D5E"})
    EXPECT_EQ(text.find(value), std::string::npos) << value;
}

TEST(LicenceText, AcceptsOnlyEachValuesOneForm) {
  const Vendor vendor;
  LicenceTerms perpetual = licencekit::Terms();
  perpetual.perpetual = true;
  perpetual.features.clear();
  perpetual.holder.clear();
  const std::string text = vendor.Issue(perpetual);
  struct Case {
    const char* prefix;
    std::string line;
    bool accepted;
  };
  const Case cases[] = {
      {"expires=", "expires=never", true},
      {"expires=", "expires=Never", false},
      {"expires=", "expires=20270301-115959", false},  // before notbefore
      {"expires=", "expires=20270301-120000", true},   // valid for one second
      {"expires=", "expires=20270229-000000", false},  // no such day
      {"holder=", "holder=", true},
      {"holder=", "holder= Example", false},
      {"holder=", "holder=Example ", false},
      {"holder=", "holder=Ex\tample", false},
      {"holder=", "holder=Caf\xc3\xa9", false},
      {"product=", "product=", false},
      {"product=", "product=" + std::string(256, 'p'), true},
      {"product=", "product=" + std::string(257, 'p'), false},
      {"features=", "features=", true},
      {"features=", "features=audit,export", true},
      {"features=", "features=export,audit", false},
      {"features=", "features=audit,audit", false},
      {"features=", "features=audit,", false},
      {"features=", "features=,audit", false},
      {"features=", "features=Audit", false},
      {"tolerate=", "tolerate=2", true},
      {"tolerate=", "tolerate=3", false},
      {"tolerate=", "tolerate=01", false},
      {"require=", "require=host.hostname,host.macaddress", true},
      {"require=", "require=host.macaddress,host.hostname", false},
      {"require=", "require=host.hostname,host.hostname", false},
      {"require=", "require=macaddress", false},
      {"serial=", "serial=0123456789ABCDEF0123456789abcdef", false},
      {"serial=", "serial=0123456789abcdef0123456789abcde", false},
      {"salt=", "salt=0123456789abcdef0123456789abcdef", true},
      {"host.hostname=", "host.hostname=", true},
      {"host.hostname=", "host.hostname=00", false},
      {"format=", "format=3", false},
      {"format=", "format=02", false},
      {"key=", "key=0123456789ABCDEF", false},
      {"key=", "key=0123456789abcde", false},
      {"key=", "key=0123456789abcdef", true},
      {"format=", "format=1 ", false},
      {"issued=", "issued=2027030-1120000", false},
  };
  for (const Case& c : cases) {
    const std::string altered = WithLine(text, c.prefix, c.line);
    LicenceText read;
    size_t field = 99;
    const LicenceReadCode code = ReadLicenceText(altered, &read, &field);
    if (c.accepted) {
      EXPECT_EQ(code, LicenceReadCode::kRead) << c.line;
    } else {
      EXPECT_EQ(code, LicenceReadCode::kBadValue) << c.line;
      EXPECT_EQ(c.line.rfind(LicenceFieldName(field) + std::string("="), 0), 0u)
          << c.line << " named " << LicenceFieldName(field);
    }
  }
}

TEST(LicenceText, IssueRefusesTermsTheFormatCannotCarry) {
  const Vendor vendor;
  struct Case {
    const char* what;
    void (*alter)(LicenceTerms&, Keys&);
    const char* error;
  };
  const Case cases[] = {
      {"a line break in the holder", [](LicenceTerms& t, Keys&) { t.holder = "A\nsignature=00"; },
       "the licence's field 'holder' cannot hold that value"},
      {"an empty product", [](LicenceTerms& t, Keys&) { t.product.clear(); },
       "the licence's field 'product' cannot hold that value"},
      {"a feature in capitals", [](LicenceTerms& t, Keys&) { t.features = {"Export"}; },
       "the licence's field 'features' cannot hold that value"},
      {"expiry before the start",
       [](LicenceTerms& t, Keys&) {
         t.notBefore = t.issued + 10 * kSecondsPerDay;
         t.expires = t.notBefore - 1;
       },
       "the licence would expire before it becomes valid"},
      {"no request", [](LicenceTerms&, Keys& f) { f.erase(f.begin()); },
       "the fingerprint has no host.fpguid"},
      // Licences that could never be valid.
      {"expired before it was issued",
       [](LicenceTerms& t, Keys&) {
         t.notBefore = t.issued - 2 * kSecondsPerDay;
         t.expires = t.issued - 1;
       },
       "the licence would have expired before it was issued"},
      {"a fact missing, none tolerated", [](LicenceTerms&, Keys& f) { f.pop_back(); },
       "the fingerprint lacks host.macaddress, more than the tolerance of 0"},
      {"a fact unreadable (n/a), none tolerated", [](LicenceTerms&, Keys& f) { f[3].second = "n/a"; },
       "the fingerprint lacks host.productkey, more than the tolerance of 0"},
      {"two facts missing, one tolerated",
       [](LicenceTerms& t, Keys& f) {
         t.policy.tolerate = 1;
         f.erase(f.begin() + 3, f.end());
       },
       "the fingerprint lacks host.productkey, host.macaddress, more than the tolerance of 1"},
      {"a required fact missing, though tolerated",
       [](LicenceTerms& t, Keys& f) {
         t.policy.tolerate = 2;
         t.policy.required[2] = true;
         f.pop_back();
       },
       "the fingerprint lacks host.macaddress, which the licence requires"},
  };
  for (const Case& c : cases) {
    LicenceTerms terms = licencekit::Terms();
    Keys facts = licencekit::Fingerprint();
    c.alter(terms, facts);
    std::string text = "unchanged", error;
    EXPECT_FALSE(IssueLicence(terms, facts, vendor.key, &text, &error)) << c.what;
    EXPECT_EQ(text, "unchanged") << c.what;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
  }
}

TEST(LicenceText, IssueSortsFeaturesAndDrawsFreshSerialAndSalt) {
  const Vendor vendor;
  LicenceTerms terms = licencekit::Terms();
  terms.features = {"b", "a", "b"};
  LicenceText first, second;
  ASSERT_EQ(ReadLicenceText(vendor.Issue(terms), &first), LicenceReadCode::kRead);
  ASSERT_EQ(ReadLicenceText(vendor.Issue(terms), &second), LicenceReadCode::kRead);
  EXPECT_EQ(first.terms.features, (std::vector<std::string>{"a", "b"}));
  EXPECT_NE(ToHex(first.terms.serial, kSerialBytes), ToHex(second.terms.serial, kSerialBytes));
  EXPECT_NE(ToHex(first.terms.salt, kSaltBytes), ToHex(second.terms.salt, kSaltBytes));
  // A fresh salt hides that two licences bind the same machine.
  EXPECT_NE(first.terms.factDigests[0], second.terms.factDigests[0]);
}

}  // namespace
