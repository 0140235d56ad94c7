#include "cli/options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// A whole decimal number in int range, optionally signed, nothing around it.
bool ParseMode(const char* text, int* mode) {
  if (*text == '\0' || std::strchr("+-0123456789", *text) == nullptr) return false;
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || value < INT_MIN || value > INT_MAX) return false;
  if ((*text == '+' || *text == '-') && (text[1] < '0' || text[1] > '9')) return false;
  *mode = static_cast<int>(value);
  return true;
}

// A whole decimal number from 0 to INT_MAX, digits only.
bool ParseCount(const char* text, int* count) {
  if (*text < '0' || *text > '9') return false;
  return ParseMode(text, count);
}

// Matches argv[*i] against --name and --name=value; on a match sets *value
// (taking the next argument for the first form). *missing when no value.
bool TakeValued(int argc, char** argv, int* i, const char* name, const char** value,
                bool* missing) {
  const char* arg = argv[*i];
  const size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0) return false;
  if (arg[n] == '=') {
    *value = arg + n + 1;
    return true;
  }
  if (arg[n] != '\0') return false;
  if (*i + 1 >= argc) {
    *missing = true;
    return true;
  }
  *value = argv[++*i];
  return true;
}

}  // namespace

bool ParseOptions(int argc, char** argv, OptionSet set, CommandOptions* options,
                  std::string* error) {
  bool onlyOperands = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (onlyOperands || arg[0] != '-' || arg[1] == '\0') {
      options->operands.push_back(arg);
      continue;
    }
    const char* value = nullptr;
    bool missing = false;
    if (std::strcmp(arg, "--") == 0) {
      onlyOperands = true;
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      options->help = true;
    } else if (set == kReadOptions && std::strcmp(arg, "--xml") == 0) {
      options->xml = true;
    } else if ((set == kReadOptions || set == kMatchOptions) && std::strcmp(arg, "--json") == 0) {
      options->json = true;
    } else if (set == kReadOptions && std::strcmp(arg, "--each") == 0) {
      options->each = true;
    } else if (set == kMatchOptions &&
               (TakeValued(argc, argv, &i, "--tolerate", &value, &missing) ||
                TakeValued(argc, argv, &i, "--max-age", &value, &missing) ||
                TakeValued(argc, argv, &i, "--require", &value, &missing) ||
                TakeValued(argc, argv, &i, "--now", &value, &missing))) {
      // The option's name is what precedes the value or '='.
      const std::string name(arg, std::strcspn(arg, "="));
      if (missing) {
        *error = name + " needs a value";
        return false;
      }
      if (name == "--require") {
        options->require.push_back(value);
      } else if (name == "--now") {
        options->now = value;
      } else if (!ParseCount(value, name == "--tolerate" ? &options->tolerate
                                                          : &options->maxAgeDays)) {
        *error = name + " needs a whole number of 0 or more, not '" + value + "'";
        return false;
      }
    } else if (TakeValued(argc, argv, &i, "--mode", &value, &missing)) {
      if (missing) {
        *error = "--mode needs a value";
        return false;
      }
      if (!ParseMode(value, &options->mode)) {
        *error = std::string("--mode needs a whole number, not '") + value + "'";
        return false;
      }
    } else if (TakeValued(argc, argv, &i, "--key", &value, &missing)) {
      if (missing) {
        *error = "--key needs a value";
        return false;
      }
      options->keyText = value;
    } else {
      *error = std::string("unknown option '") + arg + "'";
      return false;
    }
  }
  if (options->xml && (options->json || options->each)) {
    *error = "--xml goes with neither --json nor --each";
    return false;
  }
  return true;
}

bool CheckKeyText(const CommandOptions& options, std::string* error) {
  if ((options.mode == 2 || options.mode == 3) && options.keyText != nullptr &&
      std::strlen(options.keyText) < kAesKeyTextBytes) {
    *error = "--key must hold at least 32 bytes in modes 2 and 3";
    return false;
  }
  return true;
}
