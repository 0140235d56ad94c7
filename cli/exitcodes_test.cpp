#include "cli/exitcodes.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The rows of README.md's exit-code table, "| code | name | meaning |" lines
// after its heading and separator.
std::vector<std::string> ReadmeRows() {
  std::ifstream readme(TALLYVAR_README);
  std::vector<std::string> rows;
  std::string line;
  bool inTable = false;
  while (std::getline(readme, line)) {
    if (line == "| code | name | meaning |") {
      inTable = true;
      std::getline(readme, line);  // |---|---|---|
      continue;
    }
    if (!inTable) continue;
    if (line.empty() || line[0] != '|') break;
    rows.push_back(line);
  }
  return rows;
}

TEST(ExitCodes, TheReadmeTableIsTheHeadersTable) {
  std::vector<std::string> expected;
  for (size_t i = 0; i < kExitCodeCount; ++i)
    expected.push_back("| " + std::to_string(kExitCodes[i].code) + " | `" + kExitCodes[i].name + "` | " +
                       kExitCodes[i].meaning + " |");
  EXPECT_EQ(expected, ReadmeRows()) << "README.md's exit-code table must list cli/exitcodes.cpp's table";
}

TEST(ExitCodes, EachNumberMeansOneThing) {
  for (size_t i = 0; i < kExitCodeCount; ++i) {
    const ExitCodeEntry& entry = kExitCodes[i];
    if (i > 0) {
      EXPECT_LT(kExitCodes[i - 1].code, entry.code) << "in increasing order, each once";
    }
    EXPECT_EQ(&entry, FindExitCode(entry.code));
    // The reading codes say what the error stream says.
    if (entry.code >= kExitCodecError && entry.code <= kExitNoSuchFile) {
      EXPECT_EQ(0u, std::string(entry.meaning).find(LicenceCodeText(entry.code))) << entry.code;
    }
    // Kept free for the licence subcommands.
    EXPECT_FALSE(entry.code >= 20 && entry.code <= 29) << entry.code;
  }
  EXPECT_EQ(nullptr, FindExitCode(20));
  EXPECT_EQ(64, kExitUsage);
}

}  // namespace
