#include "cli/readsealed.h"

#include <climits>

#include "cli/sealedinput.h"
#include "cli/subcommand.h"
#include "collector/fingerprinttext.h"

using tallyvar::container::AppendKeys;
using tallyvar::container::Keys;

void DeclareSealingOptions(CommandDeclaration& command, SealingOptions* options) {
  command.WholeNumber("--mode", &options->mode, INT_MIN, INT_MAX, "N", "container mode (default 1)");
  command.OptionOrEmpty("--key", &options->keyText, "TEXT", "key text; modes 2 and 3 need at least 32 bytes",
                        &options->hasKey);
  command.Check([options]() -> std::string {
    if (KLicenceFile::KeyTextFits(options->mode, options->Key())) return "";
    return "--key must hold at least " + std::to_string(KLicenceFile::kAesKeyTextBytes) +
           " bytes in modes 2 and 3";
  });
}

SealedReader::SealedReader(const SealingOptions& options) : container_("", options.Key(), options.mode) {}

int SealedReader::Read(std::string input, Keys* keys) {
  keys->clear();
  DecodeTextForm(&input);
  const std::string sealed = ExtractSealedText(input);
  const int rc = container_.Deserialize(sealed.data(), sealed.size());
  if (rc != kLicenceSuccess) return rc;
  AppendKeys(container_, keys);
  return kLicenceSuccess;
}

std::string SealedReader::Printed() const {
  char* text = nullptr;
  if (container_.Print(&text) != kLicenceSuccess) return std::string();
  std::string printed(text);
  delete[] text;
  return printed;
}

int ReadSealedInput(SealedReader& reader, CommandContext& context, Keys* keys) {
  std::string input;
  switch (ReadBounded(context.Io().in, kMaxInputBytes, &input)) {
    case InputStatus::kRead: break;
    case InputStatus::kTooLarge:
      return context.Fail(kExitCodecError, "standard input is larger than any sealed text");
    case InputStatus::kFailed:
      return context.Fail(kExitUnreadable, "standard input could not be read");
  }
  const int rc = reader.Read(input, keys);
  if (rc != kLicenceSuccess) return context.Fail(ExitCodeOfContainer(rc), SealedReadFailure(input, rc));
  return kExitOk;
}

int ReadSealedFile(SealedReader& reader, CommandContext& context, const std::string& path, Keys* keys) {
  std::string input;
  const FileStatus status = ReadInputFile(path.c_str(), &input);
  if (status == FileStatus::kTooLarge) return context.Fail(kExitCodecError, path, "larger than any sealed text");
  const int rc = status == FileStatus::kRead ? reader.Read(input, keys) : ContainerCodeOf(status);
  if (rc != kLicenceSuccess) return context.Fail(ExitCodeOfContainer(rc), path, SealedReadFailure(input, rc));
  return kExitOk;
}
