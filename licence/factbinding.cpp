#include "licence/factbinding.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "licence/hex.h"
#include "licence/opensslowners.h"

std::string FactDigest(const uint8_t (&salt)[kSaltBytes], std::string_view name,
                       std::string_view value) {
  MdCtxOwner context(EVP_MD_CTX_new());
  const unsigned char separator = 0;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (context == nullptr || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), salt, kSaltBytes) != 1 ||
      EVP_DigestUpdate(context.get(), name.data(), name.size()) != 1 ||
      EVP_DigestUpdate(context.get(), &separator, 1) != 1 ||
      EVP_DigestUpdate(context.get(), value.data(), value.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest, &size) != 1)
    return std::string();
  return ToHex(digest, size);
}

bool RandomBytes(uint8_t* bytes, size_t count) {
  return RAND_bytes(bytes, static_cast<int>(count)) == 1;
}
