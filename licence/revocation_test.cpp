#include "licence/revocation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "licence/testing/licencekit.h"

using namespace tallyvar::licence;

namespace {

using licencekit::Stamp;
using licencekit::Vendor;

const std::string kLow(32, '0'), kMid = "0123456789abcdef0123456789abcdef", kHigh(32, 'f');

std::string Signed(const Vendor& vendor, const std::vector<std::string>& serials) {
  std::string text, error;
  EXPECT_TRUE(IssueRevocationList(Stamp("20270601-000000"), serials, vendor.key, &text, &error)) << error;
  return text;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

TEST(RevocationList, WritesOneCanonicalFormAndReadsItBack) {
  const Vendor vendor;
  const std::string text = Signed(vendor, {kMid, kLow, kMid});  // sorted, made unique
  EXPECT_EQ(text, "REVOKED:[\nformat=1\nissued=20270601-000000\nkey=" + vendor.pub.KeyId() +
                      "\nserial=" + kLow + "\nserial=" + kMid + "\nsignature=" +
                      text.substr(text.find("signature=") + 10, 128) + "\n]\n");
  RevocationList list;
  ASSERT_EQ(CheckRevocationList(text, {vendor.pub}, &list, nullptr), RevocationStatus::kTrusted);
  EXPECT_TRUE(IsRevoked(list, kLow));
  EXPECT_TRUE(IsRevoked(list, kMid));
  EXPECT_FALSE(IsRevoked(list, kHigh));

  const std::string empty = Signed(vendor, {});
  ASSERT_EQ(CheckRevocationList(empty, {vendor.pub}, &list, nullptr), RevocationStatus::kTrusted);
  EXPECT_TRUE(list.serials.empty());

  std::string unused, error;
  EXPECT_FALSE(IssueRevocationList(0, {kLow, "0123"}, vendor.key, &unused, &error));
  EXPECT_EQ(error, "serial 2 is not 32 lower-case hex digits");
  EXPECT_FALSE(IssueRevocationList(0, {std::string(32, 'A')}, vendor.key, &unused, &error));
}

// A list that is not the vendor's own, unaltered, is never an empty list.
TEST(RevocationList, RefusesAnAlteredListAndAnotherKeysList) {
  const Vendor vendor, other;
  const PublicKeys keys = {vendor.pub};
  const std::string good = Signed(vendor, {kLow, kMid});
  RevocationList list;
  RevocationReadCode read = RevocationReadCode::kRead;
  EXPECT_EQ(CheckRevocationList(Signed(other, {kLow}), keys, &list, &read), RevocationStatus::kUnknownKey);
  EXPECT_EQ(list.keyId, other.pub.KeyId());
  // Another key's list relabelled with the vendor's key id.
  EXPECT_EQ(CheckRevocationList(Replaced(Signed(other, {}), other.pub.KeyId(), vendor.pub.KeyId()), keys,
                                &list, &read),
            RevocationStatus::kForged);
  for (size_t i = 0; i < good.size(); ++i) {
    std::string altered = good;
    altered[i] ^= 0x01;
    const RevocationStatus status = CheckRevocationList(altered, keys, &list, &read);
    EXPECT_NE(status, RevocationStatus::kTrusted) << "byte " << i << " of\n" << altered;
  }
  // A serial removed is an altered list, not a shorter one.
  EXPECT_EQ(CheckRevocationList(Replaced(good, "serial=" + kLow + "\n", ""), keys, &list, &read),
            RevocationStatus::kForged);
}

TEST(RevocationList, AcceptsOnlyTheCanonicalForm) {
  const Vendor vendor;
  const std::string good = Signed(vendor, {kLow, kMid});
  const std::string signature = good.substr(good.find("signature="));
  std::string many = "REVOKED:[\nformat=1\nissued=20270601-000000\nkey=" + vendor.pub.KeyId() + "\n";
  for (size_t i = 0; i <= kMaxRevokedSerials; ++i) {
    char serial[33];
    std::snprintf(serial, sizeof serial, "%032zx", i);
    many += std::string("serial=") + serial + "\n";
  }
  many += signature;
  std::string crlf;
  for (char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  struct Case {
    const char* what;
    std::string text;
    RevocationReadCode code;
  };
  const Case cases[] = {
      {"as signed", good, RevocationReadCode::kRead},
      {"CRLF line ends", crlf, RevocationReadCode::kRead},
      {"no final line end", good.substr(0, good.size() - 1), RevocationReadCode::kRead},
      {"serials descending", Replaced(Replaced(good, kLow, kHigh), kMid, kLow), RevocationReadCode::kNotAscending},
      {"a serial twice", Replaced(good, kLow, kMid), RevocationReadCode::kNotAscending},
      {"an upper-case serial", Replaced(good, kMid, "0123456789ABCDEF0123456789abcdef"),
       RevocationReadCode::kBadValue},
      {"a short serial", Replaced(good, kMid, kMid.substr(1)), RevocationReadCode::kBadValue},
      {"format 2", Replaced(good, "format=1", "format=2"), RevocationReadCode::kBadValue},
      {"no issued", Replaced(good, "issued=20270601-000000\n", ""), RevocationReadCode::kFieldOutOfPlace},
      {"a bad date", Replaced(good, "20270601", "20270631"), RevocationReadCode::kBadValue},
      {"an upper-case key id", Replaced(good, "key=", "key=A"), RevocationReadCode::kBadValue},
      {"an unknown field", Replaced(good, "serial=" + kLow, "seats=5\nserial=" + kLow),
       RevocationReadCode::kFieldOutOfPlace},
      {"no signature", Replaced(good, signature, "]\n"), RevocationReadCode::kFieldOutOfPlace},
      {"cut short", good.substr(0, good.find("signature=")), RevocationReadCode::kMissingField},
      {"no closing line", Replaced(good, "\n]\n", "\n"), RevocationReadCode::kNoClosing},
      {"junk after", good + "\n", RevocationReadCode::kJunkAfterFrame},
      {"a licence's frame", Replaced(good, "REVOKED:[", "LICENCE:["), RevocationReadCode::kNoOpening},
      {"a byte-order mark", "\xEF\xBB\xBF" + good, RevocationReadCode::kNoOpening},
      {"empty", "", RevocationReadCode::kNoOpening},
      {"one serial too many", many, RevocationReadCode::kTooMany},
      {"oversized", good + std::string(kMaxRevocationBytes, 'x'), RevocationReadCode::kTooLarge},
  };
  for (const Case& c : cases) {
    RevocationList list;
    EXPECT_EQ(ReadRevocationList(c.text, &list), c.code) << c.what;
    EXPECT_STRNE(RevocationReadText(c.code), "") << c.what;
  }
}

}  // namespace
