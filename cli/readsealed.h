// Reading sealed texts into their keys: the one reading path of the
// subcommands, so that every subcommand and output form accepts and refuses
// exactly the same texts, with the same code.
#ifndef TALLYVAR_CLI_READSEALED_H_
#define TALLYVAR_CLI_READSEALED_H_

#include <string>
#include <utility>
#include <vector>

#include "container/klicencefile.h"

struct CommandOptions;

// A text's keys in document order (names unique).
using Keys = std::vector<std::pair<std::string, std::string>>;

// Reads texts with fixed key material. One reader serves any number of texts
// (a batch pays the container's set-up once).
class SealedReader {
 public:
  // keyText may be null (the configured defaults); see KLicenceFile.
  SealedReader(int mode, const char* keyText);

  // Reads one input in any accepted form (see ExtractSealedText). 0 with
  // *keys = its keys; otherwise the container's code with *keys empty.
  int Read(const std::string& input, Keys* keys);

  // The document of the last successful Read, printed exactly as it was
  // sealed; "" before one.
  std::string Printed() const;

 private:
  KLicenceFile container_;
};

// One input read with the options' mode and key text; *printed (when not
// null) receives the printed document. 0 or the container's code.
int ReadSealed(const std::string& input, const CommandOptions& options, Keys* keys,
               std::string* printed = nullptr);

#endif  // TALLYVAR_CLI_READSEALED_H_
