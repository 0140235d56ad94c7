// Synthetic requests for the register's process tests, fuzz seeds and
// benchmarks: sealed texts (mode 1, the build's settings) of made-up
// machines, each with a host.fpguid of its own.
#ifndef TALLYVAR_REGISTER_TESTING_SYNTHTEXTS_H_
#define TALLYVAR_REGISTER_TESTING_SYNTHTEXTS_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The facts of machine n's request number `round` (0 first): host name,
// product key and MAC address of machine n, except that from round 1 on the
// MAC address is another (a new network card), and the request's own
// host.fpguid and host.fpdate.
std::vector<std::pair<std::string, std::string>> SyntheticFacts(uint64_t n, int round);

// The sealed text of those facts, on one line.
std::string SyntheticText(uint64_t n, int round);

// The sealed text (mode 1, no key: as `tallyvar seal` seals) of any facts,
// stored in order, on one line.
std::string SealedText(const std::vector<std::pair<std::string, std::string>>& facts);

#endif  // TALLYVAR_REGISTER_TESTING_SYNTHTEXTS_H_
