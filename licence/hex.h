// Lower-case hexadecimal, the only form the licence text uses for bytes.
#ifndef TALLYVAR_LICENCE_HEX_H_
#define TALLYVAR_LICENCE_HEX_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tallyvar::licence {

// Two lower-case hex digits per byte.
std::string ToHex(const uint8_t* bytes, size_t count);

// Reads exactly `count` bytes from 2 * count lower-case hex digits. False for
// any other length or character (upper-case digits included: one spelling
// per value); `bytes` is then unspecified.
bool FromHex(std::string_view text, uint8_t* bytes, size_t count);

// True when text is exactly `digits` lower-case hex digits.
bool IsLowerHex(std::string_view text, size_t digits);

}  // namespace tallyvar::licence

#endif  // TALLYVAR_LICENCE_HEX_H_
