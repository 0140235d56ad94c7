#include "collector/ktallyvar.h"

#include <cstring>

#include <tinyxml.h>

namespace {

const char kTemplate[] = "<collection><keys></keys></collection>";

// The "keys" element of the document, or null.
TiXmlElement* KeysElement(TiXmlDocument* document) {
  return TiXmlHandle(document).FirstChild("collection").FirstChild("keys").ToElement();
}

// The first "key" child of "keys", when it is an element; otherwise null.
TiXmlElement* FirstKeyElement(TiXmlDocument* document) {
  return TiXmlHandle(document)
      .FirstChild("collection")
      .FirstChild("keys")
      .FirstChild("key")
      .ToElement();
}

// Copies at most size - 1 bytes of text and a terminator; returns whether
// text had to be cut.
bool CopyBounded(char* out, int size, const char* text) {
  const size_t length = std::strlen(text);
  const size_t room = static_cast<size_t>(size) - 1;
  const size_t n = length < room ? length : room;
  std::memcpy(out, text, n);
  out[n] = '\0';
  return n < length;
}

}  // namespace

std::string GatherFailedText(const char* failedKey) {
  return std::string("Information Collect Failed (") + failedKey + ")";
}

KTallyvar::KTallyvar() : document_(nullptr), cursor_(nullptr) { failedKey_[0] = '\0'; }

KTallyvar::~KTallyvar() { delete document_; }

int KTallyvar::SetKey(const char* name, const char* value) {
  if (name == nullptr) return 1;
  if (value == nullptr) value = "";
  if (document_ == nullptr) {
    document_ = new TiXmlDocument();
    document_->Parse(kTemplate, nullptr, TIXML_ENCODING_UTF8);
  }
  for (cursor_ = FirstKeyElement(document_); cursor_ != nullptr;
       cursor_ = cursor_->NextSiblingElement()) {
    const char* current = cursor_->Attribute("name");
    if (current != nullptr && std::strcmp(current, name) == 0) {
      cursor_->SetAttribute("value", value);
      return 0;
    }
  }
  TiXmlElement* keys = KeysElement(document_);
  if (keys == nullptr) return 2;
  TiXmlElement* key = new TiXmlElement("key");
  key->SetAttribute("name", name);
  key->SetAttribute("value", value);
  keys->LinkEndChild(key);
  return 0;
}

const char* KTallyvar::GetFirstKey(char* value, bool* truncated) {
  if (document_ == nullptr) return nullptr;
  cursor_ = FirstKeyElement(document_);
  return ReadCursor(value, truncated);
}

const char* KTallyvar::GetNextKey(char* value, bool* truncated) {
  if (cursor_ == nullptr) return nullptr;
  cursor_ = cursor_->NextSiblingElement();
  return ReadCursor(value, truncated);
}

const char* KTallyvar::GetFailedKey() const { return failedKey_; }

const char* KTallyvar::ReadCursor(char* value, bool* truncated) const {
  if (truncated != nullptr) *truncated = false;
  if (cursor_ == nullptr) return nullptr;
  if (value != nullptr) {
    const char* text = cursor_->Attribute("value");
    const bool cut = CopyBounded(value, kValueSize, text != nullptr ? text : "");
    if (truncated != nullptr) *truncated = cut;
  }
  return cursor_->Attribute("name");
}

void KTallyvar::SetFailedKey(const char* name) {
  CopyBounded(failedKey_, kFailedKeySize, name != nullptr ? name : "");
}
