// Walking a signed text (a licence, a revocation list) a line at a time. A
// line ends at LF, with one CR before it dropped; the last line may lack its
// LF. Internal to the library.
#ifndef TALLYVAR_LICENCE_TEXTLINES_H_
#define TALLYVAR_LICENCE_TEXTLINES_H_

#include <cstddef>
#include <cstring>
#include <string_view>

namespace tallyvar::licence {

class TextLines {
 public:
  explicit TextLines(std::string_view text) : text_(text) {}

  bool Next(std::string_view* line) {
    if (position_ >= text_.size()) return false;
    const void* found = std::memchr(text_.data() + position_, '\n', text_.size() - position_);
    const size_t end =
        found != nullptr ? static_cast<size_t>(static_cast<const char*>(found) - text_.data())
                         : text_.size();
    *line = text_.substr(position_, end - position_);
    if (!line->empty() && line->back() == '\r' && found != nullptr) line->remove_suffix(1);
    position_ = found != nullptr ? end + 1 : end;
    return true;
  }

  bool AtEnd() const { return position_ >= text_.size(); }

 private:
  std::string_view text_;
  size_t position_ = 0;
};

}  // namespace tallyvar::licence

#endif  // TALLYVAR_LICENCE_TEXTLINES_H_
