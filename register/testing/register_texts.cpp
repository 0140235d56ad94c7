// register_texts COUNT [FIRST [ROUND]]: COUNT synthetic requests, one sealed
// text a line, machines FIRST (default 0) on, request ROUND (default 0) of
// each (register/testing/synthtexts.h).
//
// register_texts --seal: a sealer for tests that need many fingerprints of
// facts of their own, at the cost of one process. Reads name=value lines (the
// name ends at the first '='; taken as they are, no escapes); an empty line
// ends a document, whose sealed text is printed on one line and flushed at
// once, so that a test can hold the sealer open and ask it one document at a
// time. A document without a fact prints an empty line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "register/testing/synthtexts.h"

namespace {

int SealEach() {
  std::vector<std::pair<std::string, std::string>> facts;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      std::string text = facts.empty() ? std::string() : SealedText(facts);
      text += '\n';
      std::fwrite(text.data(), 1, text.size(), stdout);
      if (std::fflush(stdout) != 0) return 1;
      facts.clear();
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
      std::fprintf(stderr, "register_texts --seal: a line without '='\n");
      return 65;
    }
    facts.emplace_back(line.substr(0, equals), line.substr(equals + 1));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--seal") == 0) return SealEach();
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: register_texts COUNT [FIRST [ROUND]]\n       register_texts --seal\n");
    return 64;
  }
  const unsigned long long count = std::strtoull(argv[1], nullptr, 10);
  const unsigned long long first = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 0;
  const int round = argc > 3 ? std::atoi(argv[3]) : 0;
  for (unsigned long long n = first; n < first + count; ++n) {
    const std::string text = SyntheticText(n, round);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
