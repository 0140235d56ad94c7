#include "licence/licencetext.h"

#include "licence/hex.h"
#include "licence/textlines.h"
#include "licence/utcstamp.h"

namespace tallyvar::licence {

namespace {

const size_t kMaxTextBytes = 256;
const size_t kMaxFeatureBytes = 64;
const size_t kDigestDigits = 64;
const char kNever[] = "never";

// TEXT: printable ASCII, no space at either end.
bool IsTermText(std::string_view value, bool mayBeEmpty) {
  if (value.empty()) return mayBeEmpty;
  if (value.size() > kMaxTextBytes || value.front() == ' ' || value.back() == ' ') return false;
  for (char c : value)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

// Splits a comma-separated list; an empty value is the empty list, and an
// empty item (",x", "x,,y", "x,") is refused.
bool SplitList(std::string_view value, std::vector<std::string_view>* items) {
  items->clear();
  if (value.empty()) return true;
  for (;;) {
    const size_t comma = value.find(',');
    const std::string_view item = value.substr(0, comma);
    if (item.empty()) return false;
    items->push_back(item);
    if (comma == std::string_view::npos) return true;
    value.remove_prefix(comma + 1);
  }
}

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ",") + item;
  return text;
}

// --- the fields, each a reader of its one accepted form and its writer ---

bool ReadFormat(std::string_view v, LicenceText* l) {
  l->terms.format = v == "1" ? 1 : v == "2" ? 2 : 0;
  return l->terms.format != 0;
}
std::string WriteFormat(const LicenceTerms& t) { return std::to_string(t.format); }

bool ReadKey(std::string_view v, LicenceText* l) {
  l->terms.keyId = v;
  return IsLowerHex(v, kKeyIdDigits);
}
std::string WriteKey(const LicenceTerms& t) { return t.keyId; }

bool ReadSerial(std::string_view v, LicenceText* l) {
  return FromHex(v, l->terms.serial, kSerialBytes);
}
std::string WriteSerial(const LicenceTerms& t) { return ToHex(t.serial, kSerialBytes); }

bool ReadProduct(std::string_view v, LicenceText* l) {
  l->terms.product = v;
  return IsTermText(v, false);
}
std::string WriteProduct(const LicenceTerms& t) { return t.product; }

bool ReadHolder(std::string_view v, LicenceText* l) {
  l->terms.holder = v;
  return IsTermText(v, true);
}
std::string WriteHolder(const LicenceTerms& t) { return t.holder; }

bool ReadIssued(std::string_view v, LicenceText* l) { return ParseUtcStamp(v, &l->terms.issued); }
std::string WriteIssued(const LicenceTerms& t) { return FormatUtcStamp(t.issued); }

bool ReadNotBefore(std::string_view v, LicenceText* l) {
  return ParseUtcStamp(v, &l->terms.notBefore);
}
std::string WriteNotBefore(const LicenceTerms& t) { return FormatUtcStamp(t.notBefore); }

bool ReadExpires(std::string_view v, LicenceText* l) {
  LicenceTerms& t = l->terms;
  t.perpetual = v == kNever;
  if (t.perpetual) return true;
  return ParseUtcStamp(v, &t.expires) && t.expires >= t.notBefore;
}
std::string WriteExpires(const LicenceTerms& t) {
  return t.perpetual ? kNever : FormatUtcStamp(t.expires);
}

bool ReadFeatures(std::string_view v, LicenceText* l) {
  std::vector<std::string_view> items;
  if (!SplitList(v, &items)) return false;
  l->terms.features.clear();
  for (size_t i = 0; i < items.size(); ++i) {
    if (!IsFeatureName(items[i]) || (i > 0 && !(items[i - 1] < items[i]))) return false;
    l->terms.features.emplace_back(items[i]);
  }
  return true;
}
std::string WriteFeatures(const LicenceTerms& t) { return Joined(t.features); }

bool ReadTolerate(std::string_view v, LicenceText* l) {
  if (v.size() != 1 || v[0] < '0' || v[0] >= '0' + static_cast<int>(kIdentityFactCount))
    return false;
  l->terms.policy.tolerate = v[0] - '0';
  return true;
}
std::string WriteTolerate(const LicenceTerms& t) { return std::to_string(t.policy.tolerate); }

bool ReadRequire(std::string_view v, LicenceText* l) {
  std::vector<std::string_view> items;
  if (!SplitList(v, &items)) return false;
  bool* required = l->terms.policy.required;
  for (size_t f = 0; f < kIdentityFactCount; ++f) required[f] = false;
  size_t next = 0;  // names come in table order, each once
  for (std::string_view item : items) {
    while (next < kIdentityFactCount && item != kIdentityFacts[next].name) ++next;
    if (next == kIdentityFactCount) return false;
    required[next++] = true;
  }
  return true;
}
std::string WriteRequire(const LicenceTerms& t) {
  std::vector<std::string> names;
  for (size_t f = 0; f < kIdentityFactCount; ++f)
    if (t.policy.required[f]) names.push_back(kIdentityFacts[f].name);
  return Joined(names);
}

bool ReadRequest(std::string_view v, LicenceText* l) {
  l->terms.request = v;
  return IsTermText(v, false);
}
std::string WriteRequest(const LicenceTerms& t) { return t.request; }

bool ReadSalt(std::string_view v, LicenceText* l) { return FromHex(v, l->terms.salt, kSaltBytes); }
std::string WriteSalt(const LicenceTerms& t) { return ToHex(t.salt, kSaltBytes); }

template <size_t F>
bool ReadDigest(std::string_view v, LicenceText* l) {
  l->terms.factDigests[F] = v;
  return v.empty() || IsLowerHex(v, kDigestDigits);
}
template <size_t F>
std::string WriteDigest(const LicenceTerms& t) {
  return t.factDigests[F];
}

bool ReadSignature(std::string_view v, LicenceText* l) {
  return FromHex(v, l->signature, kEd25519SignatureBytes);
}

struct Field {
  const char* name;
  bool (*read)(std::string_view value, LicenceText* licence);
  std::string (*write)(const LicenceTerms& terms);  // null: the signature
};

// The one order of the fields. The host.* names are those of kIdentityFacts.
const Field kFields[] = {
    {"format", ReadFormat, WriteFormat},
    {"key", ReadKey, WriteKey},  // format 2 only
    {"serial", ReadSerial, WriteSerial},
    {"product", ReadProduct, WriteProduct},
    {"holder", ReadHolder, WriteHolder},
    {"issued", ReadIssued, WriteIssued},
    {"notbefore", ReadNotBefore, WriteNotBefore},
    {"expires", ReadExpires, WriteExpires},
    {"features", ReadFeatures, WriteFeatures},
    {"tolerate", ReadTolerate, WriteTolerate},
    {"require", ReadRequire, WriteRequire},
    {"request", ReadRequest, WriteRequest},
    {"salt", ReadSalt, WriteSalt},
    {kIdentityFacts[0].name, ReadDigest<0>, WriteDigest<0>},
    {kIdentityFacts[1].name, ReadDigest<1>, WriteDigest<1>},
    {kIdentityFacts[2].name, ReadDigest<2>, WriteDigest<2>},
    {"signature", ReadSignature, nullptr},
};
const size_t kFieldCount = sizeof kFields / sizeof kFields[0];
const size_t kKeyField = 1;

// Whether field i belongs to a licence of this format: format 1 has no key.
bool InFormat(size_t i, int format) { return i != kKeyField || format != 1; }
static_assert(kIdentityFactCount == 3, "one host.* field per identity fact");

size_t FieldIndex(std::string_view name) {
  size_t i = 0;
  while (i < kFieldCount && name != kFields[i].name) ++i;
  return i;
}

}  // namespace

bool IsFeatureName(std::string_view name) {
  if (name.empty() || name.size() > kMaxFeatureBytes) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-'))
      return false;
  return true;
}

const char* LicenceFieldName(size_t index) { return index < kFieldCount ? kFields[index].name : ""; }

std::string LicenceReadText(LicenceReadCode code, size_t field) {
  const std::string name = std::string("'") + LicenceFieldName(field) + "'";
  switch (code) {
    case LicenceReadCode::kRead: return "read";
    case LicenceReadCode::kTooLarge:
      return "longer than a licence can be (" + std::to_string(kMaxLicenceBytes) + " bytes)";
    case LicenceReadCode::kNoOpening:
      return std::string("not a licence: it does not start with the line ") + kLicenceOpening;
    case LicenceReadCode::kBadLine: return "not a licence: a line is no name=value line";
    case LicenceReadCode::kUnknownField:
      return "not a licence: a field this format does not have, where " + name + " belongs";
    case LicenceReadCode::kDuplicateField:
      return "not a licence: a field comes twice, where " + name + " belongs";
    case LicenceReadCode::kFieldOutOfPlace:
      return "not a licence: another field where " + name + " belongs";
    case LicenceReadCode::kMissingField: return "not a licence: field " + name + " is missing";
    case LicenceReadCode::kBadValue:
      return "not a licence: field " + name + " is not in its one accepted form";
    case LicenceReadCode::kNoClosing:
      return std::string("not a licence: no line ") + kLicenceClosing + " after the signature";
    case LicenceReadCode::kJunkAfterFrame: return "not a licence: text follows the closing line";
  }
  return "";
}

LicenceReadCode ReadLicenceText(std::string_view text, LicenceText* licence, size_t* field) {
  size_t unused;
  if (field == nullptr) field = &unused;
  *field = 0;
  *licence = LicenceText();
  if (text.size() > kMaxLicenceBytes) return LicenceReadCode::kTooLarge;
  TextLines lines(text);
  std::string_view line;
  if (!lines.Next(&line) || line != kLicenceOpening) return LicenceReadCode::kNoOpening;

  std::string& body = licence->body;
  body.reserve(text.size());
  for (size_t i = 0; i < kFieldCount; ++i) {
    if (!InFormat(i, licence->terms.format)) continue;
    *field = i;
    if (!lines.Next(&line) || line == kLicenceClosing) return LicenceReadCode::kMissingField;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return LicenceReadCode::kBadLine;
    const size_t index = FieldIndex(line.substr(0, equals));
    if (index == kFieldCount || !InFormat(index, licence->terms.format))
      return LicenceReadCode::kUnknownField;
    if (index < i) return LicenceReadCode::kDuplicateField;
    if (index > i) return LicenceReadCode::kFieldOutOfPlace;
    if (!kFields[i].read(line.substr(equals + 1), licence)) return LicenceReadCode::kBadValue;
    if (kFields[i].write != nullptr) {
      body.append(line.data(), line.size());
      body += '\n';
    }
  }
  *field = kFieldCount - 1;
  if (!lines.Next(&line) || line != kLicenceClosing) return LicenceReadCode::kNoClosing;
  if (!lines.AtEnd()) return LicenceReadCode::kJunkAfterFrame;
  return LicenceReadCode::kRead;
}

bool WriteLicenceBody(const LicenceTerms& terms, std::string* body, size_t* field) {
  body->clear();
  LicenceText scratch;  // each value read back in order, as the reader will
  for (size_t i = 0; i < kFieldCount && kFields[i].write != nullptr; ++i) {
    if (!InFormat(i, terms.format)) continue;
    const std::string value = kFields[i].write(terms);
    if (!kFields[i].read(value, &scratch)) {
      *field = i;
      return false;
    }
    *body += kFields[i].name;
    *body += '=';
    *body += value;
    *body += '\n';
  }
  return true;
}

Keys LicenceFields(const LicenceTerms& terms) {
  Keys fields;
  for (size_t i = 0; i < kFieldCount; ++i)
    if (kFields[i].write != nullptr && InFormat(i, terms.format))
      fields.emplace_back(kFields[i].name, kFields[i].write(terms));
  return fields;
}

std::string FramedLicence(std::string_view body, const uint8_t* signature) {
  std::string text = std::string(kLicenceOpening) + "\n";
  text += body;
  text += std::string(kFields[kFieldCount - 1].name) + "=" +
          ToHex(signature, kEd25519SignatureBytes) + "\n";
  return text + kLicenceClosing + "\n";
}

}  // namespace tallyvar::licence
