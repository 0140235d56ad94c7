#include "container/adler32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "container/fast/kernels.h"
#include "container/testing/test_bytes.h"

using tallyvar::container::Adler32;
using tallyvar::container::CpuFeature;
using tallyvar::container::KernelsLimitedTo;

namespace {

using test_bytes::Bytes;
using test_bytes::Noise;

// Against zlib's adler32, the reference, on each path this processor runs
// (with AVX2 and without): every length up to 300 and the lengths around
// the reduction runs (5536 and 5552 bytes) at every offset 0 to 15,
// from the usual start, from a register with both halves at their largest,
// and from random ones; on random bytes and on all-0xFF bytes, which push
// every sum to its bound. A failing case prints its data, length, offset
// and start.
TEST(Adler32Test, MatchesZlib) {
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (size_t n : {5535u, 5536u, 5537u, 5551u, 5552u, 5553u, 5568u, 11072u, 11104u, 11105u,
                   11120u, 65536u, 1u << 20})
    lengths.push_back(n);
  const Bytes random = Noise((1u << 20) + 16, 7);
  const Bytes ones((1u << 20) + 16, 0xFF);
  const struct {
    const char* name;
    const Bytes* data;
  } kinds[] = {{"random", &random}, {"all 0xFF", &ones}};
  const Bytes starts = Noise(64, 11);
  const auto startAt = [&](size_t k) {
    const uint32_t s2 = (uint32_t{starts[4 * k]} << 8 | starts[4 * k + 1]) % 65521;
    const uint32_t s1 = (uint32_t{starts[4 * k + 2]} << 8 | starts[4 * k + 3]) % 65521;
    return s2 << 16 | s1;
  };
  const auto matchEverywhere = [&](const char* path) {
    for (const auto& kind : kinds) {
      for (size_t n : lengths) {
        for (size_t offset = 0; offset < 16; ++offset) {
          const uint8_t* p = kind.data->data() + offset;
          for (uint32_t start : {1u, 0xFFF0FFF0u, startAt(offset)}) {
            ASSERT_EQ(adler32_z(start, p, n), Adler32(start, p, n))
                << path << ", " << kind.name << ", length " << n << ", offset " << offset
                << ", start 0x" << std::hex << start;
          }
        }
      }
    }
  };
  matchEverywhere("the fastest path");
  KernelsLimitedTo withoutAvx2({CpuFeature::kSse2});
  matchEverywhere("without AVX2");
}

TEST(Adler32Test, NullDataAndOutOfRangeStartsAsZlib) {
  EXPECT_EQ(1u, Adler32(0x12345678u, nullptr, 10));
  // Halves of 65521 and above are not reduced first, in zlib either.
  const Bytes data = Noise(100, 3);
  for (uint32_t start : {0xFFFFFFFFu, 0x0000FFF1u, 0xFFF10001u})
    EXPECT_EQ(adler32_z(start, data.data(), data.size()), Adler32(start, data.data(), data.size()))
        << std::hex << start;
}

}  // namespace
