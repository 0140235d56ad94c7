// Every call the licence layer makes into OpenSSL, behind plain bytes: the
// one file to audit for how keys are made, read, written and used. Private to
// the licence library and the register beside it (not installed); keys cross
// it as their 32 raw bytes (the public key, or the private key's RFC 8032
// seed), so no other header of the layer needs OpenSSL.
#ifndef TALLYVAR_LICENCE_CRYPTOPRIMITIVES_H_
#define TALLYVAR_LICENCE_CRYPTOPRIMITIVES_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "licence/ed25519.h"

namespace tallyvar::licence::crypto {

constexpr size_t kSha256Bytes = 32;

// Fills bytes from OpenSSL's random generator; false on failure.
bool RandomBytes(uint8_t* bytes, size_t count);

// SHA-256 over the parts in order; false on failure.
bool Sha256(std::initializer_list<std::string_view> parts, uint8_t (&digest)[kSha256Bytes]);

// HMAC-SHA-256 (RFC 2104) of message under key (a key longer than the
// 64-byte block is hashed first, as the RFC says); false on failure.
bool HmacSha256(std::string_view key, std::string_view message, uint8_t (&mac)[kSha256Bytes]);

// Overwrites secret bytes in a way the compiler keeps.
void Cleanse(void* bytes, size_t count);

// Whether two secrets are equal, in time that depends on their lengths only
// (never on where they differ).
bool SameSecret(std::string_view a, std::string_view b);

// Ed25519 (RFC 8032, pure). seed and public keys: kEd25519KeyBytes;
// signatures: kEd25519SignatureBytes. Sign takes the seed's public half as
// PublicFromSeed made it (a wrong one makes signatures nothing verifies).
bool GenerateSeed(uint8_t* seed);
bool PublicFromSeed(const uint8_t* seed, uint8_t* publicKey);
bool Sign(const uint8_t* seed, const uint8_t* publicKey, std::string_view message, uint8_t* signature);
bool Verify(const uint8_t* publicKey, std::string_view message, const uint8_t* signature);

// PEM texts (see licence/ed25519.h). The readers give kRead, kNotAKey,
// kNotEd25519, kPassphraseNeeded or kWrongPassphrase; the writers "" on
// failure.
std::string PublicKeyPem(const uint8_t* publicKey);
KeyReadCode PublicKeyFromPem(std::string_view pem, uint8_t* publicKey);
std::string PrivateKeyPem(const uint8_t* seed, const std::string* passphrase);
KeyReadCode PrivateKeyFromPem(std::string_view pem, const std::string* passphrase, uint8_t* seed);

}  // namespace tallyvar::licence::crypto

#endif  // TALLYVAR_LICENCE_CRYPTOPRIMITIVES_H_
