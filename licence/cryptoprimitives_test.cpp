#include "licence/cryptoprimitives.h"

#include <gtest/gtest.h>

#include <string>

#include "licence/hex.h"

using namespace tallyvar::licence;

namespace {

// The register's product-key digests are HMAC-SHA-256 and must stay
// byte-identical: RFC 4231's cases, a key shorter than the output, a short
// text key, and one longer than the block (hashed first).
TEST(HmacSha256, MatchesRfc4231) {
  const struct {
    const char* what;
    std::string key;
    std::string message;
    const char* mac;
  } cases[] = {
      {"case 1", std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"case 2", "Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"case 6", std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
  };
  for (const auto& c : cases) {
    uint8_t mac[crypto::kSha256Bytes];
    ASSERT_TRUE(crypto::HmacSha256(c.key, c.message, mac)) << c.what;
    EXPECT_EQ(ToHex(mac, sizeof mac), c.mac) << c.what;
  }
}

}  // namespace
