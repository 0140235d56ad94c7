#include "licence/identity.h"

#include <gtest/gtest.h>

namespace {

TEST(Identity, ReadsRequiredFactsByEitherName) {
  bool required[kIdentityFactCount] = {};
  std::string error;
  ASSERT_TRUE(ParseRequiredFacts({"macaddress,host.hostname", "macaddress"}, required, &error));
  EXPECT_TRUE(required[0]);
  EXPECT_FALSE(required[1]);
  EXPECT_TRUE(required[2]);
  for (const char* text : {"fpguid", "host.fpdate", "mac", "hostname,", ",hostname", ""}) {
    EXPECT_FALSE(ParseRequiredFacts({text}, required, &error)) << text;
    EXPECT_EQ(error.rfind("--require takes hostname, productkey or macaddress", 0), 0u) << error;
  }
}

TEST(Identity, ToleranceLeavesAtLeastOneFactToCompare) {
  std::string error;
  EXPECT_TRUE(CheckTolerance(0, &error));
  EXPECT_TRUE(CheckTolerance(2, &error));
  EXPECT_FALSE(CheckTolerance(3, &error));
  EXPECT_EQ(error, "--tolerate must be below 3: with 3 no fact would be compared");
  EXPECT_FALSE(CheckTolerance(-1, &error));
}

}  // namespace
