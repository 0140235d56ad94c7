// The one reading path of the subcommands: reading sealed texts into their
// keys, so that every subcommand and output form accepts and refuses exactly
// the same texts, with the same code and message.
//
// A subcommand that reads sealed texts declares the sealing options
// (DeclareSealingOptions), makes one SealedReader from them and reads through
// ReadSealedInput (standard input) or ReadSealedFile (a file operand); both
// report a failure themselves, in the layer's message style, and return the
// exit code.
#ifndef TALLYVAR_CLI_READSEALED_H_
#define TALLYVAR_CLI_READSEALED_H_

#include <string>
#include <utility>
#include <vector>

#include "container/klicencefile.h"

class CommandContext;
class CommandDeclaration;

// --mode N (default 1) and --key TEXT.
struct SealingOptions {
  int mode = 1;
  std::string keyText;
  bool hasKey = false;
  // The key text for the container: null without --key.
  const char* Key() const { return hasKey ? keyText.c_str() : nullptr; }
};

// Declares --mode and --key on a subcommand, with the rule that the AES modes
// need a key text of KLicenceFile::kAesKeyTextBytes (a usage error).
void DeclareSealingOptions(CommandDeclaration& command, SealingOptions* options);

// Reads texts with fixed key material. One reader serves any number of texts
// (a batch pays the container's set-up once).
class SealedReader {
 public:
  explicit SealedReader(const SealingOptions& options);

  // Reads one input in any accepted encoding and form (DecodeTextForm, then
  // ExtractSealedText). 0 with *keys = its keys; otherwise the container's
  // code with *keys empty.
  int Read(std::string input, tallyvar::container::Keys* keys);

  // The document of the last successful Read, printed exactly as it was
  // sealed; "" before one.
  std::string Printed() const;

 private:
  KLicenceFile container_;
};

// Reads all of standard input as one sealed text. 0 with *keys; otherwise the
// exit code, the message ("tallyvar NAME: ...") already on the error stream:
// 6 when standard input cannot be read, 2 when it holds no sealed text or is
// larger than any, or the container's code.
int ReadSealedInput(SealedReader& reader, CommandContext& context, tallyvar::container::Keys* keys);

// Reads the file at path as one sealed text. 0 with *keys; otherwise the exit
// code, with "tallyvar NAME: PATH: ..." on the error stream: 9 no such file,
// 6 unreadable, 2 larger than any sealed text, or the container's code.
int ReadSealedFile(SealedReader& reader, CommandContext& context, const std::string& path,
                   tallyvar::container::Keys* keys);

#endif  // TALLYVAR_CLI_READSEALED_H_
