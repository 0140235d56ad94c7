#include "cli/validate_command.h"

#include <cstring>
#include <ostream>
#include <string>

#include "cli/commands.h"
#include "netlib/ipaddrvalidator.h"

namespace {

const int kInvalid = 1;
const int kUsageError = 2;

const char kUsage[] =
    "usage: tallyvar validate TEXT [--mask] [--classes ABCDE] [--loopback]\n"
    "                         [--high-reserved] [--strict] [--normalize]\n"
    "  Checks an IPv4 address (or, with --mask, a subnet mask) written as a\n"
    "  dotted quad. Exit 0 when valid, 1 when not, 2 for a usage error.\n"
    "  --classes   address classes allowed (default ABC): A 1-127, B 128-191,\n"
    "              C 192-223, D 224-239, E 240-247; for masks A, B and C\n"
    "              choose the masks allowed\n"
    "  --loopback  allow 127.x.x.x (with class A)\n"
    "  --high-reserved  allow 248-251\n"
    "  --strict    addresses: last number neither 0 nor 255; masks: only\n"
    "              255.0.0.0 (A), 255.255.0.0 (B), 255.255.255.0 (C)\n"
    "  --normalize remove leading zeros first (a group with a leading zero is\n"
    "              otherwise read as octal: 010 is 8) and print the result\n";

bool ParseClasses(const char* letters, uint32_t* flags) {
  if (!*letters) return false;
  for (const char* c = letters; *c; ++c) {
    switch (*c) {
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

int Usage(CommandIo& io, const std::string& message) {
  io.err << "tallyvar validate: " << message << "\n" << kUsage;
  return kUsageError;
}

}  // namespace

int RunValidate(int argc, char** argv, CommandIo& io) {
  const char* text = nullptr;
  const char* classes = "ABC";
  uint32_t flags = 0;
  bool normalize = false;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (optionsEnded || arg[0] != '-' || arg[1] == '\0') {
      if (text) return Usage(io, "one TEXT only");
      text = arg;
    } else if (std::strcmp(arg, "--") == 0) {
      optionsEnded = true;
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      io.out << kUsage;
      return 0;
    } else if (std::strcmp(arg, "--mask") == 0) {
      flags |= IIPAddrValidator::ValidateMask;
    } else if (std::strcmp(arg, "--loopback") == 0) {
      flags |= IIPAddrValidator::AllowLoopback;
    } else if (std::strcmp(arg, "--high-reserved") == 0) {
      flags |= IIPAddrValidator::AllowHighReserved;
    } else if (std::strcmp(arg, "--strict") == 0) {
      flags |= IIPAddrValidator::StrictHost;
    } else if (std::strcmp(arg, "--normalize") == 0) {
      normalize = true;
    } else if (std::strcmp(arg, "--classes") == 0) {
      if (++i == argc) return Usage(io, "--classes needs letters from ABCDE");
      classes = argv[i];
    } else if (std::strncmp(arg, "--classes=", 10) == 0) {
      classes = arg + 10;
    } else {
      return Usage(io, "unknown option");
    }
  }
  if (!text) return Usage(io, "TEXT is missing");
  if (!ParseClasses(classes, &flags)) return Usage(io, "--classes takes letters from ABCDE");

  KIPAddrValidator validator;
  if (!normalize) return validator.Validate(text, flags) ? 0 : kInvalid;
  // Only a well-formed text (at most 15 characters) is copied and printed.
  if (!validator.IsWellFormed(text)) return kInvalid;
  std::string normalized(text);
  validator.Normalize(&normalized[0]);
  normalized.resize(std::strlen(normalized.c_str()));
  io.out << normalized << "\n";
  return validator.Validate(normalized.c_str(), flags) ? 0 : kInvalid;
}
