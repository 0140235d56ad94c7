// How the register stores a text that came from outside (a request's facts,
// a customer's or product's name): as text that both engines take whatever
// the bytes were. PostgreSQL's text holds neither a NUL byte nor bytes that
// are not UTF-8, while a fingerprint may carry any byte but NUL (a Latin-1
// host name, a crafted value), so the register keeps every such value in
// one escaped form:
//
//   a well-formed UTF-8 sequence other than NUL and '\'   as it is
//   '\'                                                   "\\"
//   any other byte (NUL, a byte of no well-formed sequence) "\xHH", upper-case hex
//
// Well-formed is as PostgreSQL judges it: no overlong form, no surrogate,
// nothing past U+10FFFF. The form is one-to-one, so two values are equal
// exactly when their stored forms are, and an index or an equality in SQL
// works on the stored form. A value that is UTF-8 without a backslash (a
// usual host name) is stored unchanged.
#ifndef TALLYVAR_REGISTER_STOREDTEXT_H_
#define TALLYVAR_REGISTER_STOREDTEXT_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The stored form of bytes.
std::string StoredText(std::string_view bytes);

// The bytes of a stored form; false for a text that is no stored form (a
// lone '\', an escape of a byte that is stored as it is, lower-case hex, a
// byte of no well-formed sequence): the register never wrote it.
bool ReadStoredText(std::string_view stored, std::string* bytes);

// The SHA-256 of bytes in 64 lower-case hex digits: the fixed-size key by
// which the register indexes a value of any length.
std::string TextDigest(std::string_view bytes);

// One fact of a request as request_facts keeps it (raw bytes): its place in
// the text (1 first) and its name and value.
struct StoredFact {
  int position = 0;
  std::string name, value;
};

// The digest by which the register tells the same request sent again: the
// SHA-256 of every fact but the product key (with its place) and of the
// product key's digest, each length-prefixed. Equal exactly when every fact
// is equal.
std::string FactsDigest(const std::vector<StoredFact>& facts, const std::optional<std::string>& productKeyDigest);

// The index key of a host.fpguid: its digest, or none when there is no
// value or it is the collector's placeholder of a fact it could not read
// ("n/a"), which names no request.
std::optional<std::string> RequestIdDigest(const std::string* fpguid);

#endif  // TALLYVAR_REGISTER_STOREDTEXT_H_
