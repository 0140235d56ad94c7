// tallyvar diff FILE1 FILE2: one line per key,
//   "  name=value"       the same in both
//   "~ name=old -> new"  changed
//   "- name=value"       only in FILE1 (removed)
//   "+ name=value"       only in FILE2 (added)
// FILE1's keys first in its order, then FILE2's new keys in theirs.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "cli/keyoutput.h"
#include "cli/lineescape.h"
#include "cli/readsealed.h"
#include "cli/subcommand.h"

using tallyvar::container::Keys;

namespace {

struct DiffOptions {
  SealingOptions sealing;
  std::string files[2];
};

int Diff(const DiffOptions& options, CommandContext& context) {
  SealedReader reader(options.sealing);
  Keys keys[2];
  for (int i = 0; i < 2; ++i)
    if (const int rc = ReadSealedFile(reader, context, options.files[i], &keys[i]); rc != kExitOk) return rc;
  // Ordered maps: crafted names cannot collide into quadratic time as they
  // could in a fixed-seed hash table.
  const std::map<std::string_view, std::string_view> before(keys[0].begin(), keys[0].end());
  const std::map<std::string_view, std::string_view> after(keys[1].begin(), keys[1].end());
  std::string output;
  bool differs = false;
  for (const auto& key : keys[0]) {
    const auto found = after.find(key.first);
    if (found == after.end()) {
      AppendKeyLine(&output, "- ", key.first, key.second);
      differs = true;
    } else if (found->second != key.second) {
      AppendChangedKeyLine(&output, "~ ", key.first, key.second, found->second);
      differs = true;
    } else {
      AppendKeyLine(&output, "  ", key.first, key.second);
    }
  }
  for (const auto& key : keys[1]) {
    if (before.count(key.first) != 0) continue;
    AppendKeyLine(&output, "+ ", key.first, key.second);
    differs = true;
  }
  return context.Finish(output, differs ? kExitNo : kExitOk);
}

}  // namespace

void DeclareDiff(CommandDeclaration& command) {
  auto options = std::make_shared<DiffOptions>();
  command.Summary("compare the keys of two sealed texts");
  command.Describe(
      "Compares the keys of two sealed texts (files in any form 'tallyvar read'\n"
      "accepts), one line per key:\n"
      "  \"  name=value\" unchanged, \"~ name=old -> new\" changed,\n"
      "  \"- name=value\" only in FILE1, \"+ name=value\" only in FILE2.\n\n" +
      std::string(kEscapeHelp));
  DeclareSealingOptions(command, &options->sealing);
  command.Operand("FILE1", &options->files[0], "the first sealed text");
  command.Operand("FILE2", &options->files[1], "the second sealed text");
  command.ExitCodes({kExitNo, kExitCodecError, kExitCrcError, kExitWrongMarkers, kExitUnreadable, kExitXmlError,
                     kExitNoSuchFile});
  command.ExitCode(kExitNo, "a key differs");
  command.Example("tallyvar diff old-request.txt new-request.txt   # exit 1 when a key differs");
  command.Runs([options](CommandContext& context) { return Diff(*options, context); });
}
