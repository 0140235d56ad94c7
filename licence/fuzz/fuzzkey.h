// The fixed public key the licence fuzz targets check signatures under: a
// valid key whose private half nobody holds, so every input stops at the
// signature after the reader has had its say.
#ifndef TALLYVAR_LICENCE_FUZZ_FUZZKEY_H_
#define TALLYVAR_LICENCE_FUZZ_FUZZKEY_H_

#include <cstdint>
#include <cstdlib>

#include "licence/ed25519.h"

inline const tallyvar::licence::Ed25519PublicKey& FuzzKey() {
  static tallyvar::licence::Ed25519PublicKey key = [] {
    const uint8_t raw[tallyvar::licence::kEd25519KeyBytes] = {
        0xd7, 0x5a, 0x98, 0x01, 0x82, 0xb1, 0x0a, 0xb7, 0xd5, 0x4b, 0xfe, 0xd3, 0xc9, 0x64, 0x07, 0x3a,
        0x0e, 0xe1, 0x72, 0xf3, 0xda, 0xa6, 0x23, 0x25, 0xaf, 0x02, 0x1a, 0x68, 0xf7, 0x07, 0x51, 0x1a};
    tallyvar::licence::Ed25519PublicKey made;
    if (!tallyvar::licence::Ed25519PublicKey::FromRaw(raw, &made)) std::abort();
    return made;
  }();
  return key;
}

#endif  // TALLYVAR_LICENCE_FUZZ_FUZZKEY_H_
