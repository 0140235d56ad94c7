// register_texts COUNT [FIRST [ROUND]]: COUNT synthetic requests, one sealed
// text a line, machines FIRST (default 0) on, request ROUND (default 0) of
// each (register/testing/synthtexts.h).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "register/testing/synthtexts.h"


int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: register_texts COUNT [FIRST [ROUND]]\n");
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
