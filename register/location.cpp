#include "register/location.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const kSchemes[] = {"postgresql://", "postgres://"};
// libpq's keywords (and URI query parameters) whose values are no secret.
// A message shows these; any other's value is hidden, since a keyword libpq
// does not know may be a mistyped "password", or a piece of a password with
// a space in it.
const char* const kPlainKeywords[] = {
    "host", "hostaddr", "port", "dbname", "user", "passfile", "channel_binding", "connect_timeout",
    "client_encoding", "options", "application_name", "fallback_application_name", "keepalives",
    "keepalives_idle", "keepalives_interval", "keepalives_count", "tcp_user_timeout", "replication",
    "gssencmode", "sslmode", "requiressl", "sslcompression", "sslcert", "sslkey", "sslrootcert", "sslcrl",
    "sslcrldir", "sslsni", "requirepeer", "ssl_min_protocol_version", "ssl_max_protocol_version",
    "krbsrvname", "gsslib", "gssdelegation", "service", "target_session_attrs", "load_balance_hosts"};

bool StartsWithFolded(const std::string& text, const char* prefix) {
  size_t i = 0;
  for (; prefix[i] != '\0'; ++i)
    if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

size_t SchemeLength(const std::string& location) {
  for (const char* scheme : kSchemes)
    if (StartsWithFolded(location, scheme)) return std::char_traits<char>::length(scheme);
  return 0;
}

// Whether a message may show the value of this keyword: a keyword of
// kPlainKeywords, in any case (libpq refuses the upper case; the value is
// still no secret).
bool IsPlainKeyword(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* keyword : kPlainKeywords)
    if (name == keyword) return true;
  return false;
}

// How much of a pair a message shows: all of a plain keyword's, the name of
// a password's, nothing of any other.
enum class Shown { kAll, kName, kNothing };
Shown ShownOfPair(std::string name) {
  if (IsPlainKeyword(name)) return Shown::kAll;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name == "password" || name == "sslpassword" ? Shown::kName : Shown::kNothing;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A URI component with its %XX escapes decoded (a malformed one kept).
std::string PercentDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// What of the text a message may show: each byte shown, hidden (a secret's;
// a run of them becomes one "***"), or cut (from there on, " ...").
enum class Mask { kShown, kHidden };

std::string Masked(const std::string& text, const std::vector<Mask>& mask, size_t cut) {
  std::string out;
  for (size_t i = 0; i < cut; ++i) {
    if (mask[i] == Mask::kShown)
      out += text[i];
    else if (i == 0 || mask[i - 1] == Mask::kShown)
      out += "***";
  }
  if (cut < text.size()) out += out.empty() ? "..." : " ...";
  return out;
}

std::string ShownUri(const std::string& location, size_t scheme) {
  std::vector<Mask> mask(location.size(), Mask::kShown);
  auto hide = [&mask](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) mask[i] = Mask::kHidden;
  };
  // The values of the query's parameters but the plain ones. A password may itself hold '?', '&' or
  // '@': whatever the parse, the user information is hidden below as well.
  const size_t query = location.find('?', scheme);
  if (query != std::string::npos) {
    size_t start = query + 1;
    while (start <= location.size()) {
      size_t end = location.find('&', start);
      if (end == std::string::npos) end = location.size();
      const size_t equals = location.find('=', start);
      const Shown shown = equals != std::string::npos && equals < end
                              ? ShownOfPair(PercentDecoded(location.substr(start, equals - start)))
                              : Shown::kNothing;
      if (shown == Shown::kName) hide(equals + 1, end);
      if (shown == Shown::kNothing) hide(start, end);
      start = end + 1;
    }
  }
  // The user information: libpq ends it at the first '@'; hiding up to the
  // last one hides more, never less, whatever a password holds.
  const size_t at = location.rfind('@');
  if (at != std::string::npos && at >= scheme) {
    const size_t colon = location.find(':', scheme);
    if (colon < at) hide(colon + 1, at);
  }
  return Masked(location, mask, location.size());
}

// A keyword=value string, read as libpq reads it: white space between the
// pairs and around '='; a value up to white space, or in single quotes;
// a backslash takes the next character as it is.
std::string ShownKeywords(const std::string& location) {
  std::vector<Mask> mask(location.size(), Mask::kShown);
  size_t at = 0, good = 0;
  const size_t n = location.size();
  for (;;) {
    while (at < n && IsSpace(location[at])) ++at;
    if (at >= n) {
      good = n;
      break;
    }
    const size_t name = at;
    while (at < n && location[at] != '=' && !IsSpace(location[at])) ++at;
    const std::string keyword = location.substr(name, at - name);
    while (at < n && IsSpace(location[at])) ++at;
    if (at >= n || location[at] != '=') break;
    ++at;
    while (at < n && IsSpace(location[at])) ++at;
    const size_t value = at;
    bool closed = true;
    if (at < n && location[at] == '\'') {
      closed = false;
      for (++at; at < n; ++at) {
        if (location[at] == '\\' && at + 1 < n) {
          ++at;
        } else if (location[at] == '\'') {
          ++at;
          closed = true;
          break;
        }
      }
    } else {
      for (; at < n && !IsSpace(location[at]); ++at)
        if (location[at] == '\\' && at + 1 < n) ++at;
    }
    const Shown shown = ShownOfPair(keyword);
    for (size_t i = shown == Shown::kName ? value : name; shown != Shown::kAll && i < at; ++i)
      mask[i] = Mask::kHidden;
    if (!closed) break;
    good = at;
  }
  // A pair that cannot be read may be a password's remainder: left out.
  while (good > 0 && IsSpace(location[good - 1])) --good;
  return Masked(location, mask, good < n ? good : n);
}

}  // namespace

std::string RegisterLocation(const std::string* given) {
  if (given) return *given;
  const char* env = std::getenv("TALLYVAR_REGISTER");
  if (env && *env) return env;
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data) return std::string(data) + "/tallyvar/register.sqlite";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.local/share/tallyvar/register.sqlite";
  return std::string();
}

bool IsPostgresLocation(const std::string& location) {
  if (location.rfind("/", 0) == 0 || location.rfind("./", 0) == 0 || location.rfind("../", 0) == 0) return false;
  return SchemeLength(location) > 0 || location.find('=') != std::string::npos;
}

std::string ShownLocation(const std::string& location) {
  if (!IsPostgresLocation(location)) return location;
  const size_t scheme = SchemeLength(location);
  return scheme > 0 ? ShownUri(location, scheme) : ShownKeywords(location);
}
