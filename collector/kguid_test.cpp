#include "collector/kguid.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <ctype.h>
#include <string.h>

#include <string>

#include "win32/registrykey.h"

namespace {

const unsigned char kData4[8] = {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA};
const char kText[] = "{6B29FC40-CA47-1067-B31D-00DD010662DA}";

KGuid Known() {
  KGuid guid;
  guid.Set(0x6B29FC40, 0xCA47, 0x1067, kData4);
  return guid;
}

// Braced registry form: 38 characters, upper-case hex digits 8-4-4-4-12.
bool IsBracedForm(const std::string& text) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  for (size_t i = 1; i < 37; ++i) {
    const bool hyphen = i == 9 || i == 14 || i == 19 || i == 24;
    if (hyphen ? text[i] != '-' : !(isdigit(text[i]) || (text[i] >= 'A' && text[i] <= 'F'))) return false;
  }
  return true;
}

TEST(KGuid, NewValueIsNullAndPrintsAsZeros) {
  KGuid guid;
  EXPECT_TRUE(guid.IsNull());
  EXPECT_STREQ("{00000000-0000-0000-0000-000000000000}", guid.ToString());
}

TEST(KGuid, ComponentsAndText) {
  KGuid guid = Known();
  EXPECT_FALSE(guid.IsNull());
  EXPECT_EQ(0x6B29FC40u, guid.GetData1());
  EXPECT_EQ(0xCA47u, guid.GetData2());
  EXPECT_EQ(0x1067u, guid.GetData3());
  for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(kData4[i], guid.GetData4(i)) << i;
  EXPECT_EQ(0, guid.GetData4(8));
  EXPECT_EQ(0, guid.GetData4(0xFFFFFFFFu));
  EXPECT_STREQ(kText, guid.ToString());
  EXPECT_EQ(0x6B29FC40u, guid.Get().Data1);
  EXPECT_EQ(0, memcmp(kData4, guid.GetPtr()->Data4, 8));
}

// The platform generator: fresh, well-formed, random (version 4) values.
TEST(KGuid, GenerateGivesFreshValues) {
  KGuid a, b;
  ASSERT_TRUE(a.Generate());
  ASSERT_TRUE(b.Generate());
  EXPECT_FALSE(a.IsNull());
  EXPECT_FALSE(a.IsEqual(b));
  EXPECT_EQ(4, a.GetData3() >> 12);
  const std::string text = a.ToString();
  EXPECT_TRUE(IsBracedForm(text)) << text;
  EXPECT_NE(text, b.ToString());
}

TEST(KGuid, TextRoundTrip) {
  KGuid a;
  ASSERT_TRUE(a.Generate());
  const std::string text = a.ToString();
  KGuid b;
  ASSERT_TRUE(b.FromString(text.c_str()));
  EXPECT_TRUE(b.IsEqual(a));
  EXPECT_EQ(text, b.ToString());
}

// What FromString does with each kind of text: parsed, left alone (the text
// never reached the parser) or zeroed (the parser refused it).
TEST(KGuid, FromStringOutcomes) {
  enum Outcome { kParsed, kUnchanged, kZeroed };
  const std::string fits47 = "{" + std::string(45, '0') + "}";   // reaches the parser
  const std::string over47 = "{" + std::string(46, '0') + "}";   // does not
  struct Case {
    const char* text;
    Outcome outcome;
  };
  const Case cases[] = {
      {kText, kParsed},
      {"{6b29fc40-ca47-1067-b31d-00dd010662da}", kParsed},
      {nullptr, kUnchanged},
      {"", kUnchanged},
      {over47.c_str(), kUnchanged},
      {fits47.c_str(), kZeroed},
      {"{6B29FC40-CA47-1067-B31D-00DD010662D}", kZeroed},
      {"{6B29FC40-CA47-1067-B31D-00DD010662DAX}", kZeroed},
      {"{6B29FC40+CA47-1067-B31D-00DD010662DA}", kZeroed},
      {"{GB29FC40-CA47-1067-B31D-00DD010662DA}", kZeroed},
      {"not a guid", kZeroed},
  };
  for (const Case& c : cases) {
    const char* shown = c.text ? c.text : "(null)";
    KGuid guid;
    const unsigned char other[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    guid.Set(0x11111111, 0x2222, 0x3333, other);
    const KGuid before = guid;
    const bool parsed = guid.FromString(c.text);
    EXPECT_EQ(c.outcome == kParsed, parsed) << shown;
    KGuid expected;  // kZeroed
    if (c.outcome == kParsed) expected = Known();
    if (c.outcome == kUnchanged) expected = before;
    EXPECT_TRUE(guid.IsEqual(expected)) << shown << " gave " << guid.ToString();
  }
}

// A class name registered on the machine (a programmatic identifier) is no
// GUID text. The registry must not decide what a text parses to: such a name
// is refused and zeroes the value like any other malformed text, braced or
// not.
class RegisteredClassName {
 public:
  explicit RegisteredClassName(const char* name) : name_(name) {
    KRegistryKey key;
    const std::string path = name_ + "\\CLSID";
    ok_ = key.Create(HKEY_CLASSES_ROOT, path.c_str(), KEY_SET_VALUE) == ERROR_SUCCESS &&
          RegSetValueExA(key.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(kText), sizeof kText) ==
              ERROR_SUCCESS;
  }
  ~RegisteredClassName() { RegDeleteTreeA(HKEY_CLASSES_ROOT, name_.c_str()); }
  RegisteredClassName(const RegisteredClassName&) = delete;
  RegisteredClassName& operator=(const RegisteredClassName&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string name_;
  bool ok_ = false;
};

TEST(KGuid, FromStringRefusesRegisteredClassNames) {
  const char* names[] = {"TallyvarTest.GuidAlias", "{TallyvarTest-GuidAlias}"};
  for (const char* name : names) {
    RegisteredClassName registered(name);
    ASSERT_TRUE(registered.ok()) << name;
    KGuid guid;
    guid.Set(1, 2, 3, kData4);
    EXPECT_FALSE(guid.FromString(name)) << name;
    EXPECT_TRUE(guid.IsNull()) << name << " gave " << guid.ToString();
  }
}

TEST(KGuid, IsEqualComparesEveryComponent) {
  const KGuid known = Known();
  KGuid self = Known();
  EXPECT_TRUE(self.IsEqual(self));
  EXPECT_TRUE(self.IsEqual(known));
  unsigned char lastDiffers[8];
  memcpy(lastDiffers, kData4, 8);
  lastDiffers[7] ^= 1;
  KGuid differ[4];
  differ[0].Set(0x6B29FC41, 0xCA47, 0x1067, kData4);
  differ[1].Set(0x6B29FC40, 0xCA46, 0x1067, kData4);
  differ[2].Set(0x6B29FC40, 0xCA47, 0x1068, kData4);
  differ[3].Set(0x6B29FC40, 0xCA47, 0x1067, lastDiffers);
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(self.IsEqual(differ[i])) << i;
    EXPECT_FALSE(differ[i].IsEqual(known)) << i;
  }
}

TEST(KGuid, AssignCopiesTheValue) {
  KGuid source = Known();
  KGuid copy;
  EXPECT_EQ(&copy, &copy.Assign(source));
  EXPECT_TRUE(copy.IsEqual(source));
  EXPECT_EQ(&copy, &copy.Assign(copy));
  EXPECT_STREQ(kText, copy.ToString());

  KGuid parsed;
  EXPECT_EQ(&parsed, &parsed.Assign(kText));
  EXPECT_TRUE(parsed.IsEqual(source));
  parsed.Assign("{broken}");
  EXPECT_TRUE(parsed.IsNull());
}

}  // namespace
