#include "licence/revocation.h"

#include <algorithm>

#include "licence/hex.h"
#include "licence/textlines.h"
#include "licence/utcstamp.h"

namespace tallyvar::licence {

namespace {

const size_t kSerialDigits = 32;
const char kFormat[] = "format=1";
const char kIssued[] = "issued=";
const char kKey[] = "key=";
const char kSerial[] = "serial=";
const char kSignature[] = "signature=";
const char kClosing[] = "]";

bool StartsWith(std::string_view line, std::string_view prefix) {
  return line.substr(0, prefix.size()) == prefix;
}

}  // namespace

const char* RevocationReadText(RevocationReadCode code) {
  switch (code) {
    case RevocationReadCode::kRead: return "read";
    case RevocationReadCode::kTooLarge: return "longer than a revocation list can be";
    case RevocationReadCode::kNoOpening:
      return "not a revocation list: it does not start with the line REVOKED:[";
    case RevocationReadCode::kMissingField: return "not a revocation list: it ends before its signature";
    case RevocationReadCode::kFieldOutOfPlace:
      return "not a revocation list: a line that is not the field that belongs there";
    case RevocationReadCode::kBadValue: return "not a revocation list: a value not in its one accepted form";
    case RevocationReadCode::kNotAscending:
      return "not a revocation list: the serials are not in strictly ascending order";
    case RevocationReadCode::kTooMany:
      return "not a revocation list: more serials than a list may hold";
    case RevocationReadCode::kNoClosing: return "not a revocation list: no line ] after the signature";
    case RevocationReadCode::kJunkAfterFrame: return "not a revocation list: text follows the closing line";
  }
  return "";
}

RevocationReadCode ReadRevocationList(std::string_view text, RevocationList* list) {
  *list = RevocationList();
  if (text.size() > kMaxRevocationBytes) return RevocationReadCode::kTooLarge;
  TextLines lines(text);
  std::string_view line;
  if (!lines.Next(&line) || line != kRevocationOpening) return RevocationReadCode::kNoOpening;
  std::string& body = list->body;
  auto keep = [&body](std::string_view kept) {
    body.append(kept.data(), kept.size());
    body += '\n';
  };

  if (!lines.Next(&line)) return RevocationReadCode::kMissingField;
  if (!StartsWith(line, "format=")) return RevocationReadCode::kFieldOutOfPlace;
  if (line != kFormat) return RevocationReadCode::kBadValue;
  keep(line);
  if (!lines.Next(&line)) return RevocationReadCode::kMissingField;
  if (!StartsWith(line, kIssued)) return RevocationReadCode::kFieldOutOfPlace;
  if (!ParseUtcStamp(line.substr(sizeof kIssued - 1), &list->issued)) return RevocationReadCode::kBadValue;
  keep(line);
  if (!lines.Next(&line)) return RevocationReadCode::kMissingField;
  if (!StartsWith(line, kKey)) return RevocationReadCode::kFieldOutOfPlace;
  list->keyId = line.substr(sizeof kKey - 1);
  if (!IsLowerHex(list->keyId, kKeyIdDigits)) return RevocationReadCode::kBadValue;
  keep(line);

  for (;;) {
    if (!lines.Next(&line)) return RevocationReadCode::kMissingField;
    if (!StartsWith(line, kSerial)) break;
    const std::string_view serial = line.substr(sizeof kSerial - 1);
    if (!IsLowerHex(serial, kSerialDigits)) return RevocationReadCode::kBadValue;
    if (!list->serials.empty() && !(list->serials.back() < serial)) return RevocationReadCode::kNotAscending;
    if (list->serials.size() == kMaxRevokedSerials) return RevocationReadCode::kTooMany;
    list->serials.emplace_back(serial);
    keep(line);
  }
  if (!StartsWith(line, kSignature)) return RevocationReadCode::kFieldOutOfPlace;
  if (!FromHex(line.substr(sizeof kSignature - 1), list->signature, kEd25519SignatureBytes))
    return RevocationReadCode::kBadValue;
  if (!lines.Next(&line) || line != kClosing) return RevocationReadCode::kNoClosing;
  if (!lines.AtEnd()) return RevocationReadCode::kJunkAfterFrame;
  return RevocationReadCode::kRead;
}

bool WriteRevocationBody(int64_t issued, const std::string& keyId, std::vector<std::string> serials,
                         std::string* body, size_t* badSerial) {
  for (size_t i = 0; i < serials.size(); ++i) {
    if (IsLowerHex(serials[i], kSerialDigits)) continue;
    *badSerial = i;
    return false;
  }
  std::sort(serials.begin(), serials.end());
  serials.erase(std::unique(serials.begin(), serials.end()), serials.end());
  *badSerial = serials.size();
  if (serials.size() > kMaxRevokedSerials || !IsLowerHex(keyId, kKeyIdDigits)) return false;
  *body = std::string(kFormat) + "\n" + kIssued + FormatUtcStamp(issued) + "\n" + kKey + keyId + "\n";
  for (const std::string& serial : serials) *body += kSerial + serial + "\n";
  return true;
}

std::string FramedRevocationList(std::string_view body, const uint8_t* signature) {
  std::string text = std::string(kRevocationOpening) + "\n";
  text += body;
  return text + kSignature + ToHex(signature, kEd25519SignatureBytes) + "\n" + kClosing + "\n";
}

bool IssueRevocationList(int64_t issued, const std::vector<std::string>& serials,
                         const Ed25519PrivateKey& key, std::string* text, std::string* error) {
  Ed25519PublicKey pub;
  if (!key.PublicKey(&pub)) {
    *error = "the key's public half could not be made";
    return false;
  }
  std::string body;
  size_t bad = 0;
  if (!WriteRevocationBody(issued, pub.KeyId(), serials, &body, &bad)) {
    *error = bad < serials.size()
                 ? "serial " + std::to_string(bad + 1) + " is not 32 lower-case hex digits"
                 : "more than " + std::to_string(kMaxRevokedSerials) + " serials";
    return false;
  }
  uint8_t signature[kEd25519SignatureBytes];
  if (!key.Sign(body, signature)) {
    *error = "the signature failed";
    return false;
  }
  std::string framed = FramedRevocationList(body, signature);
  RevocationList check;
  if (CheckRevocationList(framed, {pub}, &check, nullptr) != RevocationStatus::kTrusted) {
    *error = "the list just signed does not read back";
    return false;
  }
  *text = std::move(framed);
  return true;
}

RevocationStatus CheckRevocationList(std::string_view text, const PublicKeys& keys, RevocationList* list,
                                     RevocationReadCode* readCode) {
  RevocationReadCode unused;
  if (readCode == nullptr) readCode = &unused;
  *readCode = ReadRevocationList(text, list);
  if (*readCode != RevocationReadCode::kRead) return RevocationStatus::kUnreadable;
  const Ed25519PublicKey* key = FindKeyById(keys, list->keyId);
  if (key == nullptr) return RevocationStatus::kUnknownKey;
  return key->Verify(list->body, list->signature) ? RevocationStatus::kTrusted : RevocationStatus::kForged;
}

bool IsRevoked(const RevocationList& list, std::string_view serial) {
  return std::binary_search(list.serials.begin(), list.serials.end(), serial);
}

}  // namespace tallyvar::licence
