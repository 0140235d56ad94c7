#include "netlib/adapterkind.h"

namespace {

enum class Field { kAddress, kDescription };

struct Rule {
  Field field;
  // kAddress: the prefix as colon-separated upper-case hex bytes;
  // kDescription: a lower-case text the description contains.
  const char* pattern;
  // kAddress: who assigns the prefix; kDescription: what the text names.
  const char* names;
};

// Every rule that makes an adapter virtual, here and nowhere else.
const Rule kRules[] = {
    {Field::kAddress, "00:50:56", "VMware"},
    {Field::kAddress, "00:0C:29", "VMware"},
    {Field::kAddress, "00:05:69", "VMware"},
    {Field::kAddress, "00:15:5D", "Hyper-V"},
    {Field::kAddress, "08:00:27", "VirtualBox"},
    {Field::kAddress, "00:16:3E", "Xen"},
    {Field::kAddress, "52:54:00", "QEMU/KVM"},
    {Field::kAddress, "00:1C:42", "Parallels"},
    {Field::kAddress, "02:42", "Docker"},
    {Field::kDescription, "tunnel", "a tunnel"},        // "Teredo Tunneling Pseudo-Interface"
    {Field::kDescription, "tap-windows", "a tunnel"},   // the TAP driver of OpenVPN and others
    {Field::kDescription, "wintun", "a tunnel"},
    {Field::kDescription, "vpn", "a VPN"},
    {Field::kDescription, "wireguard", "a VPN"},
    {Field::kDescription, "virtual switch", "a virtual switch"},
    {Field::kDescription, "vswitch", "a virtual switch"},
    // Hyper-V's and VMware's host adapters on their virtual switches.
    {Field::kDescription, "virtual ethernet adapter", "a virtual switch"},
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool HasPrefix(const unsigned char* address, unsigned length, const char* pattern) {
  unsigned byte = 0;
  for (const char* p = pattern; *p != '\0'; p += (p[2] == ':' ? 3 : 2), ++byte) {
    const int value = HexDigit(p[0]) * 16 + HexDigit(p[1]);
    if (byte >= length || address[byte] != value) return false;
  }
  return true;
}

// The description in lower case: the rules' texts are ASCII.
std::string LowerCase(const char* text) {
  std::string lower = text != nullptr ? text : "";
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

void AddHint(std::string* hints, const char* hint) {
  if (!hints->empty()) *hints += "; ";
  *hints += hint;
}

}  // namespace

KAdapterKind ClassifyAdapter(const unsigned char* address, unsigned length, const char* description,
                             bool hasPciLocation) {
  if (address == nullptr) length = 0;
  const std::string lower = LowerCase(description);
  KAdapterKind kind;
  for (const Rule& rule : kRules) {
    const bool holds = rule.field == Field::kAddress
                           ? HasPrefix(address, length, rule.pattern)
                           : lower.find(rule.pattern) != std::string::npos;
    if (!holds) continue;
    kind.isVirtual = true;
    kind.reason = rule.field == Field::kAddress
                      ? std::string(rule.names) + " address prefix " + rule.pattern
                      : std::string("the description names ") + rule.names + " (\"" + rule.pattern + "\")";
    break;
  }
  if (length > 0 && (address[0] & 0x02) != 0) AddHint(&kind.hints, "locally administered address");
  if (!hasPciLocation) AddHint(&kind.hints, "no PCI location");
  return kind;
}
