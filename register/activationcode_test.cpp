// Activation codes: every typed form of a code reads to the one canonical
// code; every single mistyped character and every swap of two neighbours is
// caught by the check character; anything else is refused with its reason.
#include "register/activationcode.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

const char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

std::string Fresh() {
  const std::string code = NewActivationCode();
  EXPECT_EQ(kActivationCodeCharacters, code.size());
  return code;
}

TEST(ActivationCode, NewCodesReadBackAndDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string code = Fresh();
    std::string read;
    ASSERT_EQ(CodeReadCode::kRead, ReadActivationCode(code, &read)) << code;
    EXPECT_EQ(code, read);
    seen.insert(code);
  }
  EXPECT_EQ(200u, seen.size());
}

TEST(ActivationCode, EveryTypedFormReadsToTheCanonicalCode) {
  const std::string code = Fresh();
  const std::string grouped = GroupedActivationCode(code);
  ASSERT_EQ(std::string("XXXX-XXXX-XXXX-XXXX-XXXX-XXXX").size(), grouped.size());
  std::string lower = grouped, mixed = code;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (size_t i = 0; i < mixed.size(); i += 2)
    mixed[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(mixed[i])));
  std::string partlyGrouped = code;
  partlyGrouped.insert(8, "-");
  for (const std::string& typed : {grouped, lower, mixed, partlyGrouped, "  " + grouped + "\r\n", "\t" + code}) {
    std::string read;
    EXPECT_EQ(CodeReadCode::kRead, ReadActivationCode(typed, &read)) << typed;
    EXPECT_EQ(code, read) << typed;
  }
}

TEST(ActivationCode, LettersTheAlphabetLeavesOutReadAsTheirDigits) {
  // A code holding 0 and 1, typed with O, I and L.
  std::string code;
  for (int attempt = 0; attempt < 10000 && code.empty(); ++attempt) {
    const std::string c = Fresh();
    if (c.find('0') != std::string::npos && c.find('1') != std::string::npos) code = c;
  }
  ASSERT_FALSE(code.empty());
  for (const char* as : {"OIl", "oiL"}) {
    std::string typed = code;
    for (char& c : typed)
      if (c == '0') c = as[0];
    typed[typed.find('1')] = as[1];
    for (char& c : typed)
      if (c == '1') c = as[2];
    std::string read;
    EXPECT_EQ(CodeReadCode::kRead, ReadActivationCode(typed, &read)) << typed;
    EXPECT_EQ(code, read);
  }
}

TEST(ActivationCode, EveryOneCharacterMistakeIsCaught) {
  for (int round = 0; round < 20; ++round) {
    const std::string code = Fresh();
    for (size_t i = 0; i < code.size(); ++i)
      for (const char* c = kAlphabet; *c; ++c) {
        if (*c == code[i]) continue;
        std::string typed = code;
        typed[i] = *c;
        std::string read;
        EXPECT_EQ(CodeReadCode::kCheckFailed, ReadActivationCode(typed, &read)) << code << " as " << typed;
        EXPECT_TRUE(read.empty());
      }
  }
}

TEST(ActivationCode, EverySwapOfNeighboursIsCaught) {
  for (int round = 0; round < 200; ++round) {
    const std::string code = Fresh();
    for (size_t i = 0; i + 1 < code.size(); ++i) {
      if (code[i] == code[i + 1]) continue;
      std::string typed = code;
      std::swap(typed[i], typed[i + 1]);
      std::string read;
      EXPECT_EQ(CodeReadCode::kCheckFailed, ReadActivationCode(typed, &read)) << code << " as " << typed;
    }
  }
}

TEST(ActivationCode, MalformedInputsAreRefusedWithTheirReason) {
  const std::string code = Fresh();
  const std::string grouped = GroupedActivationCode(code);
  const struct {
    std::string typed;
    CodeReadCode expected;
  } cases[] = {
      {"", CodeReadCode::kEmpty},
      {" \t\r\n", CodeReadCode::kEmpty},
      {"-" + code, CodeReadCode::kBadCharacter},
      {code + "-", CodeReadCode::kBadCharacter},
      {code.substr(0, 4) + "--" + code.substr(4), CodeReadCode::kBadCharacter},
      {code.substr(0, 4) + " " + code.substr(4), CodeReadCode::kBadCharacter},
      {"U" + code.substr(1), CodeReadCode::kBadCharacter},
      {code.substr(0, 23) + "*", CodeReadCode::kBadCharacter},
      {code.substr(0, 12) + "\xC3\x9C" + code.substr(13), CodeReadCode::kBadCharacter},
      {code.substr(0, 12) + std::string(1, '\0') + code.substr(13), CodeReadCode::kBadCharacter},
      {code.substr(1), CodeReadCode::kWrongLength},
      {code + "0", CodeReadCode::kWrongLength},
      {grouped + "-" + grouped, CodeReadCode::kWrongLength},
      {std::string(100000, 'A'), CodeReadCode::kWrongLength},
  };
  for (const auto& c : cases) {
    std::string read = "left over";
    EXPECT_EQ(c.expected, ReadActivationCode(c.typed, &read)) << "input: '" << c.typed.substr(0, 80) << "'";
    EXPECT_TRUE(read.empty()) << c.typed;
    EXPECT_EQ(std::string::npos, std::string(CodeReadText(c.expected)).find(code.substr(0, 4)));
  }
}

TEST(ActivationCode, TheDigestIsNotTheCodeAndDiffersPerCode) {
  const std::string a = Fresh(), b = Fresh();
  EXPECT_EQ(64u, ActivationCodeDigest(a).size());
  EXPECT_EQ(ActivationCodeDigest(a), ActivationCodeDigest(a));
  EXPECT_NE(ActivationCodeDigest(a), ActivationCodeDigest(b));
  EXPECT_EQ(std::string::npos, ActivationCodeDigest(a).find(a));
}

}  // namespace
