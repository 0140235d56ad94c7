// Binding a licence to identity facts without disclosing them: the licence
// carries, per fact, SHA-256 over
//
//   salt (16 bytes) || fact name (ASCII) || one 0x00 byte || fact value (bytes)
//
// as 64 lower-case hex digits. The salt is random per licence, so equal
// values in two licences give unrelated digests and a leaked licence is no
// table for guessing a product key. The name keeps a value from standing in
// for another fact's; the 0x00 byte (never part of a name) ends the name.
#ifndef TALLYVAR_LICENCE_FACTBINDING_H_
#define TALLYVAR_LICENCE_FACTBINDING_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "licence/licencetext.h"

namespace tallyvar::licence {

// The digest as the licence writes it; "" when SHA-256 fails.
std::string FactDigest(const uint8_t (&salt)[kSaltBytes], std::string_view name,
                       std::string_view value);

}  // namespace tallyvar::licence

#endif  // TALLYVAR_LICENCE_FACTBINDING_H_
