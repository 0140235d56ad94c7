#include "desk/staffactions.h"

#include <algorithm>
#include <vector>

#include "desk/staffapi.h"
#include "licence/licencetext.h"
#include "licence/utcstamp.h"
#include "register/entitlementterms.h"

using namespace tallyvar::licence;

namespace {

const size_t kStaffQueryLimit = kStaffPageSize + 1;

AuditEntry Entry(const StaffToken& who, const char* action, int64_t now) {
  AuditEntry entry;
  entry.time = now;
  entry.actor = who.name;
  entry.action = action;
  return entry;
}

// A whole number of at most 9 digits within [low, high].
bool ReadNumber(const std::string& text, int low, int high, int* value) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const long n = std::stol(text);
  if (n < low || n > high) return false;
  *value = static_cast<int>(n);
  return true;
}

// Inside a change's transaction: the token that asked is still live and
// may change (it may have been revoked since the request was authenticated,
// in a transaction of its own). Throws RegisterRefusal kNoSuchToken.
void StillAllowed(Register& reg, const StaffToken& who) {
  const std::optional<StaffToken> live = LiveStaffToken(reg, who.id);
  if (!live || live->role != StaffRole::kStaff)
    throw RegisterRefusal(RegisterRefusal::kNoSuchToken, "the token was revoked: nothing was changed");
}

}  // namespace

LicenceRecord RevokeLicenceAs(Register& reg, const StaffToken& who, const std::string& serial, int64_t now) {
  LicenceRecord revoked;
  reg.Transaction(true, [&] {
    StillAllowed(reg, who);
    revoked = RevokeLicenceOnce(reg, serial, now);
    AuditEntry entry = Entry(who, "revoke licence", now);
    entry.machine = revoked.machine;
    entry.serial = revoked.serial;
    entry.detail = "licence " + revoked.serial + " of machine " + std::to_string(revoked.machine) + " (" +
                   revoked.product + ") revoked";
    RecordAudit(reg, entry);
  });
  return revoked;
}

RetireResult RetireMachineAs(Register& reg, const StaffToken& who, int64_t machine, int64_t now) {
  RetireResult result;
  reg.Transaction(true, [&] {
    StillAllowed(reg, who);
    result = RetireMachine(reg, machine, now);
    AuditEntry entry = Entry(who, "retire machine", now);
    entry.machine = machine;
    entry.detail = "machine " + std::to_string(machine) + " retired, its seat freed";
    if (!result.revoked.empty()) {
      entry.detail += "; licences revoked:";
      for (const std::string& serial : result.revoked) entry.detail += " " + serial;
    }
    RecordAudit(reg, entry);
  });
  return result;
}

std::string CreateEntitlementAs(Register& reg, const StaffToken& who, const EntitlementTerms& terms, int64_t now,
                                int64_t* id) {
  std::string code;
  reg.Transaction(true, [&] {
    StillAllowed(reg, who);
    code = CreateEntitlement(reg, terms, now, id);
    AuditEntry entry = Entry(who, "create entitlement", now);
    entry.entitlement = *id;
    entry.detail = "entitlement " + std::to_string(*id) + ": " + std::to_string(terms.machines) +
                   (terms.machines == 1 ? " machine" : " machines") + " of " + terms.product + " for " + terms.customer;
    RecordAudit(reg, entry);
  });
  return code;
}

bool ReadRecordId(std::string_view text, int64_t* id) {
  if (text.empty() || text.size() > 18 || text[0] == '0') return false;
  int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  *id = n;
  return true;
}

bool IsSerialText(std::string_view text) {
  if (text.size() != 2 * kSerialBytes) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

const char* const kEntitlementFields[] = {"customer", "product", "machines", "days",
                                          "expires",  "features", "tolerate", "max_transfers"};
const size_t kEntitlementFieldCount = sizeof kEntitlementFields / sizeof kEntitlementFields[0];

std::string ReadEntitlementTerms(const std::map<std::string, std::string>& fields, int64_t now,
                                 EntitlementTerms* terms) {
  const auto field = [&fields](const char* name) {
    const auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
  };
  *terms = EntitlementTerms();
  terms->customer = field("customer");
  terms->product = field("product");
  if (terms->customer.empty()) return "give the customer";
  if (terms->product.empty()) return "give the product";
  if (!ReadNumber(field("machines"), 1, 1000000, &terms->machines)) return "machines is a whole number from 1 to 1000000";
  const std::string days = field("days"), expires = field("expires");
  if (days.empty() == expires.empty()) return "give exactly one of days and expires";
  if (!days.empty()) {
    int n = 0;
    if (!ReadNumber(days, 1, 365 * 100, &n)) return "days is a whole number from 1 to 36500";
    terms->days = n;
  } else {
    int64_t day = 0;
    if (!ParseIsoDate(expires, &day)) return "expires is a date, YYYY-MM-DD";
    terms->expires = day + kSecondsPerDay - 1;  // the day's end, as register entitle takes it
  }
  const std::string features = field("features");
  for (size_t start = 0; !features.empty();) {
    const size_t comma = features.find(',', start);
    const std::string item = features.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!IsFeatureName(item)) return "features are NAME[,NAME...], each 1 to 64 of a-z 0-9 . _ -";
    terms->features.push_back(item);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  std::sort(terms->features.begin(), terms->features.end());
  terms->features.erase(std::unique(terms->features.begin(), terms->features.end()), terms->features.end());
  if (const std::string text = field("tolerate"); !text.empty() &&
      !ReadNumber(text, 0, static_cast<int>(kIdentityFactCount) - 1, &terms->tolerate))
    return "tolerate is a whole number from 0 to " + std::to_string(kIdentityFactCount - 1);
  if (const std::string text = field("max_transfers"); !text.empty()) {
    int n = 0;
    if (!ReadNumber(text, 0, 1000000, &n)) return "max_transfers is a whole number from 0 to 1000000";
    terms->maxTransfers = n;
  }
  if (const char* fault = EntitlementTermsFault(*terms, now)) {
    if (std::string(fault) == "holder")
      return "the customer must be 1 to 256 characters of printable ASCII without a space at either end (it "
             "becomes the licences' holder)";
    if (std::string(fault) == "expires") return "expires is in the past";
    return std::string("the ") + fault + " cannot be a licence's";
  }
  return std::string();
}

std::string ReadMachineQuery(const std::map<std::string, std::string>& query, MachineQuery* search) {
  *search = MachineQuery();
  search->limit = kStaffQueryLimit;
  for (const auto& [name, value] : query) {
    if (value.size() > 256) return "a search text is at most 256 bytes";
    if (value.empty()) continue;
    if (name == "customer") search->customer = value;
    else if (name == "host") search->host = value;
    else if (name == "mac") search->mac = value;
    else if (name == "key") search->keyTail = value;
    else if (name == "serial") search->serial = value;
    else if (name == "after") {
      int64_t id = 0;
      if (!ReadRecordId(value, &id)) return "after is a machine id, the next cursor of a page";
      search->after = id;
    } else {
      return "a search takes customer, host, mac, key, serial and after";
    }
  }
  return std::string();
}

std::string ReadAuditQuery(const std::map<std::string, std::string>& query, AuditQuery* audit) {
  *audit = AuditQuery();
  audit->limit = kStaffQueryLimit;
  for (const auto& [name, value] : query) {
    if (value.empty()) continue;
    if (name == "since") {
      int64_t since = 0;
      if (value.size() > 15 || (!ParseIsoDate(value, &since) && !ParseUtcStamp(value, &since)))
        return "since is a date, YYYY-MM-DD or yyyymmdd-hhmmss (UTC)";
      audit->since = since;
    } else if (name == "before") {
      int64_t id = 0;
      if (!ReadRecordId(value, &id)) return "before is an entry id, the next cursor of a page";
      audit->before = id;
    } else if (name == "machine") {
      int64_t id = 0;
      if (!ReadRecordId(value, &id)) return "machine is a machine's id";
      audit->machine = id;
    } else {
      return "the audit takes since, machine and before";
    }
  }
  return std::string();
}
