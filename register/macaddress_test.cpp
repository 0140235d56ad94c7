// MAC addresses as staff type them into a search.
#include "register/macaddress.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(MacAddress, UsualFormsReadAsTwelveUpperCaseDigits) {
  const char* const read[] = {"001A2B3C4D5E", "001a2b3c4d5e", "00-1A-2B-3C-4D-5E", "00:1a:2b:3c:4d:5e",
                              "001a.2b3c.4d5e", "  00:1A:2B:3C:4D:5E\n"};
  for (const char* typed : read) {
    std::string digits;
    EXPECT_TRUE(ReadMacAddress(typed, &digits)) << typed;
    EXPECT_EQ("001A2B3C4D5E", digits) << typed;
  }
  const char* const refused[] = {"",
                                 "001A2B3C4D5",
                                 "001A2B3C4D5E0",
                                 "00:1A-2B:3C:4D:5E",
                                 "00:1A:2B:3C:4D:5G",
                                 "0:01A:2B:3C:4D:5E",
                                 "001A:2B3C:4D5E",
                                 "00.1A.2B.3C.4D.5E",
                                 "001a.2b3c-4d5e",
                                 "00 1A 2B 3C 4D 5E",
                                 "::::::::::::",
                                 "00:1A:2B:3C:4D:5E:"};
  for (const char* typed : refused) {
    std::string digits = "left";
    EXPECT_FALSE(ReadMacAddress(typed, &digits)) << typed;
    EXPECT_EQ("", digits) << typed;
  }
}

TEST(MacAddress, FormsAreThoseAFingerprintMayHold) {
  EXPECT_EQ(std::vector<std::string>({"001A2B3C4D5E", "00-1A-2B-3C-4D-5E", "00:1A:2B:3C:4D:5E", "001a2b3c4d5e",
                                      "00-1a-2b-3c-4d-5e", "00:1a:2b:3c:4d:5e"}),
            MacAddressForms("001A2B3C4D5E"));
  EXPECT_EQ(3u, MacAddressForms("001122334455").size());
}

}  // namespace
