// KIPAddrValidator: checks IPv4 address and subnet-mask texts before they go
// into an adapter configuration. Stateless; obtained from the adapter
// manager's interface factory and destroyed with Release, or used directly.
//
// Texts are dotted quads of decimal digits: exactly three '.', each group one
// to three digits (IsWellFormed). A group with a leading zero is read as an
// octal number, as the platform's inet_addr reads it (010 is 8), which is
// why callers Normalize first; a group that does not convert (above 255, or
// an 8 or 9 in an octal group) makes the text invalid.
//
// Portable: needs nothing of the platform, so it builds and is tested in the
// native flavour as well.
#ifndef TALLYVAR_NETLIB_IPADDRVALIDATOR_H_
#define TALLYVAR_NETLIB_IPADDRVALIDATOR_H_

#include <cstdint>
#include <string>

class IIPAddrValidator {
 public:
  // Rule flags of Validate.
  enum : uint32_t {
    // Address mode: which first numbers are acceptable. In mask mode A, B and
    // C also choose the acceptable masks (see Validate).
    AllowClassA = 0x1,         // 1 to 127
    AllowClassB = 0x2,         // 128 to 191
    AllowClassC = 0x4,         // 192 to 223
    AllowClassD = 0x8,         // 224 to 239
    AllowClassE = 0x10,        // 240 to 247
    AllowLoopback = 0x20,      // 127, with AllowClassA
    AllowHighReserved = 0x40,  // 248 to 255 (255.255.255.255 never)
    // Address mode: last number 0 or 255 refused. Mask mode: only the class
    // masks 255.0.0.0 (A), 255.255.0.0 (B), 255.255.255.0 (C).
    StrictHost = 0x10000,
    // Selects mask mode.
    ValidateMask = 0x20000,
  };

  // Address mode: the first number is neither 0 nor outside the allowed
  // classes and ranges, the text is not 255.255.255.255 (the limited
  // broadcast, never a host), and with StrictHost the last number is neither
  // 0 nor 255.
  // Mask mode: the text is a mask (first number 255, one-bits contiguous
  // from the top) that the flags accept: with StrictHost one of the class
  // masks above; without it, the second and third numbers must be 255
  // unless B or C is allowed, the second must be 255 unless A or C is
  // allowed, and the last number must be even.
  // False for a text that is not well formed or does not convert.
  virtual bool Validate(const char* text, uint32_t flags) = 0;
  // Removes the leading zeros of every group in place ("010.001.000.1"
  // becomes "10.1.0.1"); the text only shrinks. False, and the text left
  // untouched, when it is not well formed.
  virtual bool Normalize(char* text) = 0;
  // Destroys the object.
  virtual void Release() = 0;

 protected:
  ~IIPAddrValidator() = default;
};

class KIPAddrValidator : public virtual IIPAddrValidator {
 public:
  // Digits and '.' only, exactly three '.', every group one to three digits.
  // Group values are not examined: 999.1.1.1 is well formed. False for null
  // or empty. Reads at most the first 16 characters of any text.
  virtual bool IsWellFormed(const char* text);
  // The value Validate judges: a.b.c.d as a << 24 | b << 16 | c << 8 | d,
  // read as inet_addr reads a well-formed text. False, *value untouched,
  // when the text is not well formed or a group does not convert.
  static bool ReadAddress(const char* text, uint32_t* value);
  // Normalize on a copy: true with *normalized the text without its leading
  // zeros. False, *normalized untouched, when the text is not well formed;
  // only a well-formed text (at most 15 characters) is copied, so a text
  // from outside costs no more than its first 16 characters.
  bool NormalizedCopy(const char* text, std::string* normalized);
  virtual ~KIPAddrValidator() = default;

  bool Validate(const char* text, uint32_t flags) override;
  bool Normalize(char* text) override;
  void Release() override;
};

#endif  // TALLYVAR_NETLIB_IPADDRVALIDATOR_H_
