#include "licence/factbinding.h"

#include "licence/cryptoprimitives.h"
#include "licence/hex.h"

namespace tallyvar::licence {

std::string FactDigest(const uint8_t (&salt)[kSaltBytes], std::string_view name,
                       std::string_view value) {
  const char separator = 0;
  uint8_t digest[crypto::kSha256Bytes];
  if (!crypto::Sha256({std::string_view(reinterpret_cast<const char*>(salt), kSaltBytes), name,
                       std::string_view(&separator, 1), value},
                      digest))
    return std::string();
  return ToHex(digest, sizeof digest);
}

}  // namespace tallyvar::licence
