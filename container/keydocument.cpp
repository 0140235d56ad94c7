#include "container/keydocument.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "container/fast/plainstops_sse2.h"
#include "container/plainrun.h"

namespace tallyvar::container {

namespace {

const char kOpening[] = "<licence>\n    <keys>\n";
const char kKeyStart[] = "        <key name=";
const char kBetween[] = " value=";
const char kKeyEnd[] = " />\n";
const char kClosing[] = "    </keys>\n</licence>\n";

// The bytes an attribute text holds as they are.
struct PlainBytes {
  bool byte[256];
};

constexpr PlainBytes BuildPlain() {
  PlainBytes plain{};
  for (int c = 0x20; c < 256; ++c)
    plain.byte[c] = c != '<' && c != '>' && c != '"' && c != '\'' && c != '&';
  return plain;
}

constexpr PlainBytes kPlain = BuildPlain();

bool IsPlain(char c) { return kPlain.byte[static_cast<unsigned char>(c)]; }

class Cursor {
 public:
  Cursor(const char* text, size_t length) : p_(text), end_(text + length) {}

  bool AtEnd() const { return p_ == end_; }

  // Consumes literal when the text continues with it.
  template <size_t N>
  bool Take(const char (&literal)[N]) {
    const size_t n = N - 1;
    if (static_cast<size_t>(end_ - p_) < n || std::memcmp(p_, literal, n) != 0) return false;
    p_ += n;
    return true;
  }

  // One quoted, escaped attribute text, decoded to *out onwards and
  // NUL-terminated; *out is left on the terminator. Room for the bytes
  // between the quotes and one more must be there.
  bool TakeAttribute(char** out) {
    if (AtEnd() || (*p_ != '"' && *p_ != '\'')) return false;
    const char quote = *p_++;
    char* o = *out;
    bool holdsDoubleQuote = false;
    for (;;) {
      if (AtEnd()) return false;
      const char c = *p_;
      if (c == quote) break;
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || c == '<' || c == '>' || c == '"' || c == '\'') return false;
      if (c != '&') {
        CopyPlainRun(&o);
        continue;
      }
      char decoded;
      if (!TakeEntity(&decoded)) return false;
      if (decoded == '"') holdsDoubleQuote = true;
      *o++ = decoded;
    }
    ++p_;
    *o = '\0';
    *out = o;
    return holdsDoubleQuote == (quote == '\'');
  }

 private:
  // Copies the run of plain bytes at p_ to *o onwards and moves both past
  // it. Where SSE2 is there, 16 bytes at a time: each block is stored whole
  // before its stops are looked at. That is safe because the writing trails
  // the reading by 16 bytes at least in the same buffer (see
  // ReadKeyDocument): a whole store only overwrites bytes already read.
  void CopyPlainRun(char** out) {
    char* o = *out;
    if constexpr (fast::kPlainStops16) {
      while (end_ - p_ >= 16) {
        const int stops = fast::CopyPlainStops16(p_, o);
        if (stops != 0) {
          const int run = fast::FirstStop(stops);
          *out = o + run;
          p_ += run;
          return;
        }
        o += 16;
        p_ += 16;
      }
    }
    const size_t run = PlainRunLengthBytewise(p_, static_cast<size_t>(end_ - p_));
    std::memmove(o, p_, run);  // the same buffer
    *out = o + run;
    p_ += run;
  }

  static int UpperHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // The printer's escapes only, at p_ (on the '&').
  bool TakeEntity(char* decoded) {
    static const struct {
      const char* text;
      size_t length;
      char byte;
    } kEntities[] = {{"&amp;", 5, '&'},   {"&lt;", 4, '<'},    {"&gt;", 4, '>'},
                     {"&quot;", 6, '"'},  {"&apos;", 6, '\''}};
    const size_t left = static_cast<size_t>(end_ - p_);
    for (const auto& entity : kEntities) {
      if (left >= entity.length && std::memcmp(p_, entity.text, entity.length) == 0) {
        p_ += entity.length;
        *decoded = entity.byte;
        return true;
      }
    }
    // &#xHH; for the bytes 0x01-0x1F.
    if (left < 6 || p_[1] != '#' || p_[2] != 'x' || p_[5] != ';') return false;
    const int high = UpperHexDigit(p_[3]), low = UpperHexDigit(p_[4]);
    if (high < 0 || low < 0) return false;
    const int byte = high * 16 + low;
    if (byte == 0 || byte >= 0x20) return false;
    p_ += 6;
    *decoded = static_cast<char>(byte);
    return true;
  }

  const char* p_;
  const char* end_;
};

}  // namespace

size_t PlainRunLengthBytewise(const char* text, size_t length) {
  size_t i = 0;
  while (i < length && IsPlain(text[i])) ++i;
  return i;
}

size_t PlainRunLength(const char* text, size_t length) {
  size_t i = 0;
  if constexpr (fast::kPlainStops16) {
    for (; length - i >= 16; i += 16) {
      const int stops = fast::PlainStops16(text + i);
      if (stops != 0) return i + static_cast<size_t>(fast::FirstStop(stops));
    }
  }
  return i + PlainRunLengthBytewise(text + i, length - i);
}

namespace {

// Up to this many names are compared pair by pair (at most 28 comparisons,
// no allocation); more are sorted.
constexpr size_t kPairwiseNames = 8;

bool NamesAreUnique(const KeyList& keys) {
  if (keys.size() <= kPairwiseNames) {
    for (size_t i = 1; i < keys.size(); ++i) {
      for (size_t j = 0; j < i; ++j) {
        if (keys.NameView(i) == keys.NameView(j)) return false;
      }
    }
    return true;
  }
  std::vector<std::string_view> names;
  names.reserve(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) names.push_back(keys.NameView(i));
  std::sort(names.begin(), names.end());
  return std::adjacent_find(names.begin(), names.end()) == names.end();
}

}  // namespace

size_t KeyList::AddText(std::string_view text) {
  const size_t start = texts_.size();
  texts_.append(text.data(), text.size());
  texts_.push_back('\0');
  return start;
}

void KeyList::Append(std::string_view name, std::string_view value) {
  // Either text may lie in this very buffer, which appending can move.
  const auto inside = [this](std::string_view text) {
    return !text.empty() && text.data() >= texts_.data() && text.data() < texts_.data() + texts_.size();
  };
  if (inside(name) || inside(value)) {
    const std::string ownName(name), ownValue(value);
    Append(ownName, ownValue);
    return;
  }
  Entry entry;
  entry.name = AddText(name);
  entry.nameLength = name.size();
  entry.value = AddText(value);
  entry.valueLength = value.size();
  entries_.push_back(entry);
}

void KeyList::SetValue(size_t i, std::string_view value) {
  Entry& entry = entries_[i];
  if (value.size() <= entry.valueLength) {
    // memmove: the new value may overlap the old one. (An empty view may
    // have no data at all.)
    if (!value.empty()) std::memmove(&texts_[entry.value], value.data(), value.size());
    texts_[entry.value + value.size()] = '\0';
    replaced_ += entry.valueLength - value.size();
    entry.valueLength = value.size();
    return;
  }
  const std::string own(value);  // value may lie in the buffer, which can move
  replaced_ += entry.valueLength + 1;
  entry.value = AddText(own);
  entry.valueLength = own.size();
  if (replaced_ > texts_.size() / 2) Compact();
}

void KeyList::Compact() {
  KeyList compacted;
  compacted.texts_.reserve(texts_.size() - replaced_);
  compacted.entries_.reserve(entries_.size());
  for (size_t i = 0; i < size(); ++i) compacted.Append(NameView(i), ValueView(i));
  swap(compacted);
}

void KeyList::Clear() {
  texts_.clear();
  entries_.clear();
  replaced_ = 0;
}

void KeyList::swap(KeyList& other) noexcept {
  texts_.swap(other.texts_);
  entries_.swap(other.entries_);
  std::swap(replaced_, other.replaced_);
}

bool ReadKeyDocument(const char* text, size_t length, KeyList* keys) {
  return ReadKeyDocument(std::string(text, length), 0, length, keys);
}

bool ReadKeyDocument(std::string&& text, size_t offset, size_t length, KeyList* keys) {
  keys->Clear();
  if (offset > text.size() || length > text.size() - offset) return false;
  std::string& texts = keys->texts_;
  texts.swap(text);
  char* const base = &texts[0];
  Cursor cursor(base + offset, length);
  if (!cursor.Take(kOpening)) return false;
  // The texts are decoded over the document from the start of its buffer:
  // an attribute decodes to no more than the bytes between its quotes and
  // its terminator takes the place of a quote, so the writing never
  // overtakes the reading. It trails by the opening's length at least, which
  // the plain-run copy's whole 16-byte stores rely on.
  static_assert(sizeof kOpening - 1 >= 16, "the writing trails the reading by 16 bytes");
  char* out = base;
  keys->entries_.reserve(8);  // a fingerprint's five facts; more keys grow the list
  while (cursor.Take(kKeyStart)) {
    const auto name = static_cast<size_t>(out - base);
    if (!cursor.TakeAttribute(&out)) return false;
    const size_t nameLength = static_cast<size_t>(out++ - base) - name;
    const auto value = static_cast<size_t>(out - base);
    if (!cursor.Take(kBetween) || !cursor.TakeAttribute(&out)) return false;
    const size_t valueLength = static_cast<size_t>(out++ - base) - value;
    if (!cursor.Take(kKeyEnd)) return false;
    // Field by field into the list: an entry assembled on the stack would
    // be copied with wider loads than its stores, which stalls.
    KeyList::Entry& entry = keys->entries_.emplace_back();
    entry.name = name;
    entry.nameLength = nameLength;
    entry.value = value;
    entry.valueLength = valueLength;
  }
  // The printer writes an empty keys element as "<keys />"; the container
  // never seals one (every document starts with its first key).
  if (keys->empty() || !cursor.Take(kClosing) || !cursor.AtEnd()) return false;
  texts.resize(static_cast<size_t>(out - base));
  return NamesAreUnique(*keys);
}

}  // namespace tallyvar::container
