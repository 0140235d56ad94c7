// tallyvar validate: checks one IPv4 address or subnet-mask text with the
// network library's address validator. Exit 0 when the text is valid under
// the rules, 1 when it is not. With --normalize the text's leading zeros are
// removed first and the result printed on its own line (nothing is printed
// for a text that is not a dotted quad).
#include <memory>
#include <string>

#include "cli/subcommand.h"
#include "netlib/ipaddrvalidator.h"

namespace {

struct ValidateOptions {
  std::string text;
  std::string classes = "ABC";
  bool mask = false, loopback = false, highReserved = false, strict = false, normalize = false;
};

bool ParseClasses(const std::string& letters, uint32_t* flags) {
  if (letters.empty()) return false;
  for (const char c : letters) {
    switch (c) {
      case 'A': case 'a': *flags |= IIPAddrValidator::AllowClassA; break;
      case 'B': case 'b': *flags |= IIPAddrValidator::AllowClassB; break;
      case 'C': case 'c': *flags |= IIPAddrValidator::AllowClassC; break;
      case 'D': case 'd': *flags |= IIPAddrValidator::AllowClassD; break;
      case 'E': case 'e': *flags |= IIPAddrValidator::AllowClassE; break;
      default: return false;
    }
  }
  return true;
}

int Validate(const ValidateOptions& options, CommandContext& context) {
  uint32_t flags = 0;
  if (!ParseClasses(options.classes, &flags)) return context.Usage("--classes takes letters from ABCDE");
  if (options.mask) flags |= IIPAddrValidator::ValidateMask;
  if (options.loopback) flags |= IIPAddrValidator::AllowLoopback;
  if (options.highReserved) flags |= IIPAddrValidator::AllowHighReserved;
  if (options.strict) flags |= IIPAddrValidator::StrictHost;

  KIPAddrValidator validator;
  const char* text = options.text.c_str();
  if (!options.normalize) return validator.Validate(text, flags) ? kExitOk : kExitNo;
  // Only a well-formed text (at most 15 characters) is copied and printed.
  std::string normalized;
  if (!validator.NormalizedCopy(text, &normalized)) return kExitNo;
  return context.Finish(normalized + "\n", validator.Validate(normalized.c_str(), flags) ? kExitOk : kExitNo);
}

}  // namespace

void DeclareValidate(CommandDeclaration& command) {
  auto options = std::make_shared<ValidateOptions>();
  command.Summary("check an IPv4 address or subnet-mask text");
  command.Describe(
      "Checks an IPv4 address (or, with --mask, a subnet mask) written as a dotted\n"
      "quad. An address's first number picks its class: A 1-127, B 128-191,\n"
      "C 192-223, D 224-239, E 240-247, and 248-255 are reserved (allowed only\n"
      "with --high-reserved); 0 and 255.255.255.255 are never valid.\n");
  command.Option("--classes", &options->classes, "ABCDE",
                 "address classes allowed (default ABC); for masks A, B and C\n"
                 "choose the masks allowed");
  command.Flag("--mask", &options->mask, "check a subnet mask instead of an address");
  command.Flag("--loopback", &options->loopback, "allow 127.x.x.x (with class A)");
  command.Flag("--high-reserved", &options->highReserved, "allow the reserved first numbers 248-255");
  command.Flag("--strict", &options->strict,
               "addresses: last number neither 0 nor 255; masks: only\n"
               "255.0.0.0 (A), 255.255.0.0 (B), 255.255.255.0 (C)");
  command.Flag("--normalize", &options->normalize,
               "remove leading zeros first (a group with a leading zero is\n"
               "otherwise read as octal: 010 is 8) and print the result");
  command.Operand("TEXT", &options->text, "the dotted quad to check");
  command.ExitCodes({kExitNo});
  command.ExitCode(kExitNo, "the text is not valid under the rules");
  command.Example("tallyvar validate 255.255.255.0 --mask --strict");
  command.Example("tallyvar validate 010.1.1.1 --normalize   # prints 10.1.1.1");
  command.Runs([options](CommandContext& context) { return Validate(*options, context); });
}
