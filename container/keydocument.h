// Strict reading of the container's printed key document.
//
// The container prints its keys with the XML library's printer at its
// standard settings, and that printer has exactly one output for a set of
// keys:
//
//   <licence>\n
//       <keys>\n
//           <key name=Q..Q value=Q..Q />\n        one line per key, at least one
//       </keys>\n
//   </licence>\n
//
// Each attribute text is escaped: & &amp;  < &lt;  > &gt;  " &quot;
// ' &apos;, a byte 0x01-0x1F as &#xHH; (two upper-case hex digits); every
// other byte, DEL and high bytes included, as it is. Q is '"', or '\'' when
// the unescaped text holds a double quote.
//
// The reader accepts that form and nothing else: other white space, another
// attribute order, a comment, a declaration, a second root or keys element,
// any other entity, a raw markup character, a control byte, the wrong quote
// or a name given twice. One pass over the text, no recursion; the duplicate
// check compares a handful of names pair by pair and sorts more, so the whole
// is bounded by n log n comparisons.
#ifndef TALLYVAR_CONTAINER_KEYDOCUMENT_H_
#define TALLYVAR_CONTAINER_KEYDOCUMENT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tallyvar::container {

// Keys in order, each a name and a value. Every text is kept NUL-terminated
// in one shared buffer, so that a document is read with two allocations at
// most (the texts, none when the document's own buffer is handed over, and
// the list, which grows further beyond eight keys) and each name and value
// is a C string in place. A pointer from Name or Value
// stays valid until the list changes.
class KeyList {
 public:
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  const char* Name(size_t i) const { return texts_.data() + entries_[i].name; }
  const char* Value(size_t i) const { return texts_.data() + entries_[i].value; }
  std::string_view NameView(size_t i) const { return {Name(i), entries_[i].nameLength}; }
  std::string_view ValueView(size_t i) const { return {Value(i), entries_[i].valueLength}; }

  // Appends a key; the caller keeps names unique.
  void Append(std::string_view name, std::string_view value);
  // Replaces key i's value: in place when the new one is no longer, else
  // behind the others. The buffer is compacted once more than half of it
  // holds replaced values, so that repeated replacements stay bounded.
  void SetValue(size_t i, std::string_view value);
  void Clear();
  void swap(KeyList& other) noexcept;

 private:
  friend bool ReadKeyDocument(std::string&& text, size_t offset, size_t length, KeyList* keys);

  struct Entry {
    size_t name;
    size_t nameLength;
    size_t value;
    size_t valueLength;
  };

  // Appends text and its terminator; returns where it starts.
  size_t AddText(std::string_view text);
  void Compact();

  std::string texts_;
  std::vector<Entry> entries_;
  size_t replaced_ = 0;  // bytes of texts_ that no entry refers to any more
};

// Reads text[0 .. length - 1]. True with *keys = the keys in document order
// (names unique, no NUL byte in any text); false, with *keys unspecified,
// for any text the printer would not have written.
bool ReadKeyDocument(const char* text, size_t length, KeyList* keys);
// The same on text[offset .. offset + length - 1] (which must lie inside
// text), decoding the key texts over the document in text's own buffer,
// which *keys then keeps: no copy and no allocation for the texts. text is
// left in an unspecified state.
bool ReadKeyDocument(std::string&& text, size_t offset, size_t length, KeyList* keys);

}  // namespace tallyvar::container

#endif  // TALLYVAR_CONTAINER_KEYDOCUMENT_H_
