#include "cli/readsealed.h"

#include "cli/options.h"
#include "cli/sealedinput.h"

SealedReader::SealedReader(int mode, const char* keyText) : container_("", keyText, mode) {}

int SealedReader::Read(const std::string& input, Keys* keys) {
  keys->clear();
  const std::string sealed = ExtractSealedText(input);
  const int rc = container_.Deserialize(sealed.data(), sealed.size());
  if (rc != kLicenceSuccess) return rc;
  const char* value = nullptr;
  for (const char* name = container_.GetFirstKey(&value); name != nullptr;
       name = container_.GetNextKey(&value))
    keys->emplace_back(name, value);
  return kLicenceSuccess;
}

std::string SealedReader::Printed() const {
  char* text = nullptr;
  if (container_.Print(&text) != kLicenceSuccess) return std::string();
  std::string printed(text);
  delete[] text;
  return printed;
}

int ReadSealed(const std::string& input, const CommandOptions& options, Keys* keys,
               std::string* printed) {
  SealedReader reader(options.mode, options.keyText);
  const int rc = reader.Read(input, keys);
  if (rc == kLicenceSuccess && printed != nullptr) *printed = reader.Printed();
  return rc;
}
