// The comma-separated lists of an adapter's configuration (addresses, masks,
// gateways, DNS servers, contexts), cut once into their tokens, so that
// lists that pair up (an address with its mask, gateway and context) are
// walked in step by position. Internal to netlib; not installed.
#ifndef TALLYVAR_NETLIB_COMMALIST_H_
#define TALLYVAR_NETLIB_COMMALIST_H_

#include <cstddef>
#include <string>
#include <vector>

#include "foundation/kstring.h"

class CommaList {
 public:
  // The tokens as KStringParser cuts them at ',': in order, taken as they
  // stand, and never empty (a leading, trailing or doubled comma gives none).
  explicit CommaList(const KString& list);

  size_t Size() const { return tokens_.size(); }
  // The token at position, or null past the end (a list may run out before
  // the one it pairs with).
  const char* At(size_t position) const {
    return position < tokens_.size() ? tokens_[position].c_str() : nullptr;
  }

 private:
  std::vector<std::string> tokens_;
};

#endif  // TALLYVAR_NETLIB_COMMALIST_H_
