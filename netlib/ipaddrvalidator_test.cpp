#include "netlib/ipaddrvalidator.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#endif

#include <cstring>
#include <string>

namespace {

using V = IIPAddrValidator;
constexpr uint32_t kAllClasses =
    V::AllowClassA | V::AllowClassB | V::AllowClassC | V::AllowClassD | V::AllowClassE | V::AllowHighReserved;

TEST(KIPAddrValidator, WellFormedIsDigitsAndThreeDotsWithShortGroups) {
  KIPAddrValidator validator;
  struct Case {
    const char* text;
    bool wellFormed;
  };
  const Case cases[] = {
      {"192.168.1.10", true}, {"0.0.0.0", true},    {"999.1.1.1", true},    {"000.000.000.000", true},
      {"1.2.3", false},       {"1.2.3.4.5", false}, {"1..2.3", false},      {"1.2.3.1234", false},
      {"1.2.3.a", false},     {"", false},          {".1.2.3", false},      {"1.2.3.", false},
      {"1.2.3.4 ", false},    {" 1.2.3.4", false},  {"1.2.3.-4", false},    {"1.2.3.4\n", false},
      {"0x1.2.3.4", false},   {"1.2.3.4/24", false}, {"1111.2.3.4", false}, {"1.2.3.4\"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.wellFormed, validator.IsWellFormed(c.text)) << '"' << c.text << '"';
  EXPECT_FALSE(validator.IsWellFormed(nullptr));
}

TEST(KIPAddrValidator, RefusesALongTextAfterReadingOnlyItsStart) {
  KIPAddrValidator validator;
  // A well-formed start followed by more than a well-formed text can hold.
  const std::string longText = "1.2.3.4" + std::string(100000, '5');
  EXPECT_FALSE(validator.IsWellFormed(longText.c_str()));
  // The check stops within the first 16 characters: the rest of the buffer
  // is not even terminated.
  char unterminated[32];
  std::memset(unterminated, '1', sizeof unterminated);
  std::memcpy(unterminated, "10.0.0.1", 8);
  EXPECT_FALSE(validator.IsWellFormed(unterminated));
}

TEST(KIPAddrValidator, ReadsGroupsAsThePlatformsInetAddrDoes) {
  // Every group form of one to three digits, in the first and last place:
  // decimal, octal after a leading zero, and the forms that do not convert.
  int checked = 0;
  for (int length = 1; length <= 3; ++length) {
    int limit = 1;
    for (int i = 0; i < length; ++i) limit *= 10;
    for (int n = 0; n < limit; ++n) {
      std::string group = std::to_string(n);
      group.insert(0, length - group.size(), '0');
      for (const std::string& text : {group + ".1.2.3", "4.5.6." + group}) {
        const uint32_t platform = inet_addr(text.c_str());
        uint32_t value = 0xDEADBEEF;
        const bool converted = KIPAddrValidator::ReadAddress(text.c_str(), &value);
        if (converted) {
          EXPECT_EQ(ntohl(platform), value) << text;
        } else {
          EXPECT_EQ(INADDR_NONE, platform) << text;
          EXPECT_EQ(0xDEADBEEFu, value) << text;
        }
        ++checked;
      }
    }
  }
  EXPECT_EQ(2 * (10 + 100 + 1000), checked);
  uint32_t value = 0;
  ASSERT_TRUE(KIPAddrValidator::ReadAddress("255.255.255.255", &value));
  EXPECT_EQ(0xFFFFFFFFu, value);
  ASSERT_TRUE(KIPAddrValidator::ReadAddress("010.077.1.2", &value));
  EXPECT_EQ(0x083F0102u, value);
}

TEST(KIPAddrValidator, AddressModeFollowsTheClassRules) {
  KIPAddrValidator validator;
  struct Case {
    const char* text;
    uint32_t flags;
    bool valid;
  };
  const Case cases[] = {
      {"192.168.1.10", V::AllowClassC, true},
      {"192.168.1.10", V::AllowClassA | V::AllowClassB, false},
      {"127.0.0.1", V::AllowClassA, false},
      {"127.0.0.1", V::AllowLoopback, false},
      {"127.0.0.1", V::AllowClassA | V::AllowLoopback, true},
      {"10.0.0.0", V::AllowClassA, true},
      {"10.0.0.255", V::AllowClassA, true},
      {"10.0.0.0", V::AllowClassA | V::StrictHost, false},
      {"10.0.0.255", V::AllowClassA | V::StrictHost, false},
      {"10.0.0.1", V::AllowClassA | V::StrictHost, true},
      {"0.1.2.3", 0xFFFFFFFF & ~V::ValidateMask, false},
      {"128.0.0.1", V::AllowClassB, true},
      {"191.0.0.1", V::AllowClassA | V::AllowClassC, false},
      {"224.0.0.1", V::AllowClassD, true},
      {"239.0.0.1", kAllClasses & ~V::AllowClassD, false},
      {"240.0.0.1", V::AllowClassE, true},
      {"247.0.0.1", kAllClasses & ~V::AllowClassE, false},
      {"248.0.0.1", V::AllowHighReserved, true},
      {"251.0.0.1", kAllClasses & ~V::AllowHighReserved, false},
      // 248 to 255 are the reserved range, allowed only as such; the
      // limited broadcast is no host address under any flags.
      {"252.0.0.1", 0, false},
      {"252.0.0.1", kAllClasses & ~V::AllowHighReserved, false},
      {"252.0.0.1", V::AllowHighReserved, true},
      {"255.0.0.1", V::AllowHighReserved, true},
      {"255.255.255.255", 0, false},
      {"255.255.255.255", kAllClasses, false},
      {"255.255.255.255", 0xFFFFFFFF & ~V::ValidateMask, false},
      {"255.255.255.254", V::AllowHighReserved, true},
      // Octal: 010 is 8, a class A number.
      {"010.1.1.1", V::AllowClassA, true},
      {"077.1.1.1", V::AllowClassA, true},
      {"077.1.1.1", V::AllowClassB, false},
      // A group that does not convert is no address, whatever the flags
      // (inet_addr answers 255.255.255.255 for it, which would pass).
      {"999.1.1.1", 0, false},
      {"999.1.1.1", kAllClasses, false},
      {"1.1.1.256", kAllClasses, false},
      {"1.1.1.08", kAllClasses, false},
      {"0400.1.1.1", kAllClasses, false},
      {"1.2.3", kAllClasses, false},
      {nullptr, kAllClasses, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.valid, validator.Validate(c.text, c.flags))
        << (c.text ? c.text : "(null)") << " flags 0x" << std::hex << c.flags;
}

TEST(KIPAddrValidator, MaskModeAcceptsOnlyContiguousMasksTheFlagsAllow) {
  KIPAddrValidator validator;
  const uint32_t mask = V::ValidateMask;
  struct Case {
    const char* text;
    uint32_t flags;
    bool valid;
  };
  const Case cases[] = {
      {"255.255.255.0", mask | V::StrictHost | V::AllowClassC, true},
      {"255.255.255.128", mask | V::StrictHost | V::AllowClassC, false},
      {"255.255.0.0", mask | V::StrictHost | V::AllowClassB, true},
      {"255.255.0.0", mask | V::StrictHost | V::AllowClassC, false},
      {"255.0.0.0", mask | V::StrictHost | V::AllowClassA, true},
      {"255.0.0.0", mask | V::StrictHost | V::AllowClassB | V::AllowClassC, false},
      {"255.255.255.128", mask | V::AllowClassC, true},
      {"255.255.255.129", mask | V::AllowClassC, false},
      {"255.255.255.254", mask | V::AllowClassC, true},
      {"255.255.255.255", mask | V::AllowClassC, false},
      {"255.255.0.0", mask | V::AllowClassA, false},
      {"255.255.0.0", mask | V::AllowClassB, true},
      {"255.255.255.0", mask, true},
      {"255.0.0.0", mask | V::AllowClassC, true},
      {"255.0.0.0", mask | V::AllowClassB, false},
      {"254.0.0.0", mask | V::AllowClassA | V::AllowClassB | V::AllowClassC, false},
      {"0.0.0.0", mask | V::AllowClassA | V::AllowClassB | V::AllowClassC, false},
      // One-bits with gaps are no mask.
      {"255.0.255.0", mask | V::AllowClassC, false},
      {"255.255.255.2", mask | V::AllowClassC, false},
      {"255.255.0.128", mask | V::AllowClassB, false},
      {"255.128.255.0", mask | V::AllowClassC, false},
      {"255.255.192.0", mask | V::AllowClassB, true},
      // Octal 0377 would be 255 but is not well formed: no mask begins with 0.
      {"0377.255.255.0", mask | V::AllowClassC, false},
      {"999.255.255.0", mask | V::AllowClassC, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.valid, validator.Validate(c.text, c.flags)) << c.text << " flags 0x" << std::hex << c.flags;
}

TEST(KIPAddrValidator, NormalizeDropsLeadingZerosInPlace) {
  KIPAddrValidator validator;
  struct Case {
    const char* text;
    bool ok;
    const char* after;
  };
  const Case cases[] = {
      {"010.001.000.1", true, "10.1.0.1"},
      {"007.1.2.3", true, "7.1.2.3"},
      {"0.0.0.0", true, "0.0.0.0"},
      {"000.00.0.100", true, "0.0.0.100"},
      {"1.2.3.040", true, "1.2.3.40"},
      {"192.168.1.10", true, "192.168.1.10"},
      {"01.2.3", false, "01.2.3"},
      {"010.1.1.1x", false, "010.1.1.1x"},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    char buffer[32];
    std::memset(buffer, 'J', sizeof buffer);
    std::memcpy(buffer, c.text, std::strlen(c.text) + 1);
    EXPECT_EQ(c.ok, validator.Normalize(buffer)) << c.text;
    EXPECT_STREQ(c.after, buffer) << c.text;
    std::string copy = "untouched";
    EXPECT_EQ(c.ok, validator.NormalizedCopy(c.text, &copy)) << c.text;
    EXPECT_EQ(c.ok ? c.after : "untouched", copy) << c.text;
  }
  EXPECT_FALSE(validator.Normalize(nullptr));
  std::string copy;
  EXPECT_FALSE(validator.NormalizedCopy(nullptr, &copy));
}

TEST(KIPAddrValidator, ReleaseDestroysAHeapObject) {
  IIPAddrValidator* validator = new KIPAddrValidator;
  EXPECT_TRUE(validator->Validate("10.1.2.3", V::AllowClassA));
  validator->Release();  // the sanitizers and Wine's heap see any fault here
}

}  // namespace
