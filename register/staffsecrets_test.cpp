// The texts of the staff's secrets: one spelling each, read strictly.
#include "register/staffsecrets.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(StaffSecrets, AreFortyThreeBase64UrlCharactersThatReadAgain) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string secret = NewStaffSecret();
    ASSERT_EQ(kStaffSecretCharacters, secret.size());
    EXPECT_TRUE(IsStaffSecretText(secret)) << secret;
    EXPECT_TRUE(IsStaffTokenText("tvs_" + secret)) << secret;
    seen.insert(secret);
  }
  EXPECT_EQ(50u, seen.size());
  // RFC 4648's own example, unpadded, in the URL's alphabet.
  const uint8_t bytes[] = {0x14, 0xfb, 0x9c, 0x03, 0xd9, 0x7e};
  EXPECT_EQ("FPucA9l-", Base64Url(bytes, sizeof bytes));
  EXPECT_EQ("FPucA9k", Base64Url(bytes, 5));
}

TEST(StaffSecrets, OnlyTheOneFormReads) {
  const std::string good = "tvs_" + std::string(42, 'A') + "E";  // E: low bits zero
  ASSERT_TRUE(IsStaffTokenText(good));
  const struct {
    std::string text;
    const char* why;
  } refused[] = {
      {"", "empty"},
      {"tvs_", "the prefix alone"},
      {good.substr(0, good.size() - 1), "a character short"},
      {good + "A", "a character long"},
      {"tvs_" + std::string(42, 'A') + "F", "padding bits set: a second spelling of the same bytes"},
      {"TVS_" + good.substr(4), "the prefix in upper case"},
      {"tvt_" + good.substr(4), "another prefix"},
      {"tvs-" + good.substr(4), "a near-miss prefix"},
      {good.substr(4) + "AAAA", "no prefix, the same length"},
      {"tvs_" + std::string(41, 'A') + "+E", "standard base64's '+'"},
      {"tvs_" + std::string(41, 'A') + "/E", "standard base64's '/'"},
      {"tvs_" + std::string(41, 'A') + "=E", "padding"},
      {"tvs_" + std::string(41, 'A') + " E", "a space"},
      {" " + good, "a leading space"},
      {good + "\n", "a line end"},
      {std::string("tvs_") + std::string(41, 'A') + std::string(1, '\0') + "E", "a NUL"},
      {"tvs_" + std::string(41, 'A') + "\xC3\xA9", "UTF-8 of the same byte length"},
      {std::string(1 << 20, 'A'), "a megabyte"},
  };
  for (const auto& r : refused) EXPECT_FALSE(IsStaffTokenText(r.text)) << r.why;
  EXPECT_FALSE(IsStaffSecretText(good)) << "a token is no session id";
  EXPECT_TRUE(IsStaffSecretText(good.substr(4)));
}

}  // namespace
