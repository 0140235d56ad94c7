// Byte helpers shared by the codec tests: published vectors written in hex,
// counting sequences for keys, and a fixed-seed pseudo-random fill.
#ifndef TALLYVAR_CONTAINER_TESTING_TEST_BYTES_H_
#define TALLYVAR_CONTAINER_TESTING_TEST_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace test_bytes {

using Bytes = std::vector<uint8_t>;

// "00a1ff" -> {0x00, 0xA1, 0xFF}; a trailing odd digit is ignored.
inline Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// start, start + 1, ... (mod 256), n bytes.
inline Bytes Sequence(int n, int start = 0) {
  Bytes out(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out[static_cast<size_t>(i)] = static_cast<uint8_t>(start + i);
  return out;
}

// n pseudo-random bytes from a linear congruential walk; the same seed gives
// the same bytes on every platform.
inline Bytes Noise(size_t n, uint32_t seed) {
  Bytes out(n);
  for (uint8_t& b : out) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return out;
}

}  // namespace test_bytes

#endif  // TALLYVAR_CONTAINER_TESTING_TEST_BYTES_H_
