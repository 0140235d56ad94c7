// The staff's header readers: only the canonical forms are read.
#include "desk/staffauth.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kId(43, 'a');

TEST(ReadBearer, OnlyTheCanonicalFormIsAToken) {
  const struct {
    std::string header;
    std::optional<std::string> token;  // none: no token read
  } cases[] = {
      {"Bearer tvs_abc-DEF_123", "tvs_abc-DEF_123"},
      {"Bearer abc==", "abc=="},
      {"Bearer " + std::string(256, 'x'), std::string(256, 'x')},
      {"Bearer " + std::string(257, 'x'), std::nullopt},  // the token's length is bounded
      {"", std::nullopt},
      {"Bearer", std::nullopt},
      {"Bearer ", std::nullopt},
      {"bearer abc", std::nullopt},
      {"Basic abc", std::nullopt},
      {"Bearer  abc", std::nullopt},
      {"Bearer abc ", std::nullopt},
      {"Bearer abc, Bearer def", std::nullopt},  // a repeated header, as the owner joins it
      {"Bearer a=b", std::nullopt},
      {"Bearer =", std::nullopt},
      {std::string("Bearer ab\0c", 11), std::nullopt},
      {"Bearer ab\xC3\xA9", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<std::string_view> got = ReadBearer(c.header);
    ASSERT_EQ(c.token.has_value(), got.has_value()) << c.header;
    if (c.token) {
      EXPECT_EQ(*c.token, std::string(*got)) << c.header;
    }
  }
}

TEST(ReadStaffCookie, TheSessionCookieExactlyOnceAndWellFormed) {
  const struct {
    std::string header;
    bool read;
  } cases[] = {
      {"tallyvar_staff=" + kId, true},
      {"theme=dark; tallyvar_staff=" + kId + "; lang=en", true},
      {"tallyvar_staff=" + kId + "; tallyvar_staff=" + kId, false},  // repeated: which one?
      {"tallyvar_staff=" + kId.substr(1), false},
      {"tallyvar_staff=" + kId + "a", false},
      {"tallyvar_staff=" + kId.substr(1) + "=", false},
      {"tallyvar_staff=\"" + kId.substr(2) + "\"", false},
      {"xtallyvar_staff=" + kId, false},
      {"tallyvar_staff =" + kId, false},
      {"", false},
      {";;;", false},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> got = ReadStaffCookie(c.header);
    EXPECT_EQ(c.read, got.has_value()) << c.header;
    if (c.read && got) {
      EXPECT_EQ(kId, *got) << c.header;
    }
  }
}

TEST(StaffCookie, StrictAndSecureUnderTls) {
  EXPECT_EQ("tallyvar_staff=" + kId + "; Path=/desk; HttpOnly; SameSite=Strict", StaffCookie(kId, false));
  EXPECT_EQ("tallyvar_staff=" + kId + "; Path=/desk; HttpOnly; SameSite=Strict; Secure", StaffCookie(kId, true));
  EXPECT_EQ("tallyvar_staff=; Path=/desk; HttpOnly; SameSite=Strict; Max-Age=0", StaffCookie("", false));
}

}  // namespace
