// What the staff change, for the API and the pages alike: each change is one
// transaction that holds the change and its audit entry (who, when, what,
// on what), so that no change is ever without its entry; a refusal
// (RegisterRefusal) changes nothing. Each re-checks, inside its
// transaction, that the token `who` (by its id) is live and of the staff
// role: kNoSuchToken when it was revoked after the request was
// authenticated. A licence revoked already is refused (kRevokedAlready). Also the readers of what the staff's
// requests name: ids and serials in paths, an entitlement's terms.
#ifndef TALLYVAR_DESK_STAFFACTIONS_H_
#define TALLYVAR_DESK_STAFFACTIONS_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "register/entitlements.h"
#include "register/staff.h"

LicenceRecord RevokeLicenceAs(Register& reg, const StaffToken& who, const std::string& serial, int64_t now);
RetireResult RetireMachineAs(Register& reg, const StaffToken& who, int64_t machine, int64_t now);
// The new entitlement's code (canonical), shown once by the caller.
std::string CreateEntitlementAs(Register& reg, const StaffToken& who, const EntitlementTerms& terms, int64_t now,
                                int64_t* id);

// Keeps the newest `cap` of a list that is oldest first (its end), and
// returns how many it held.
template <typename T>
size_t KeepNewest(std::vector<T>* list, size_t cap) {
  const size_t total = list->size();
  if (total > cap) list->erase(list->begin(), list->end() - static_cast<std::ptrdiff_t>(cap));
  return total;
}

// A record id: 1 to 18 digits, no leading zero. False for anything else.
bool ReadRecordId(std::string_view text, int64_t* id);
// A licence serial: exactly 32 lower-case hex digits.
bool IsSerialText(std::string_view text);

// A machine search from a query string's parameters: customer, host, mac,
// key (its last characters), serial, and the cursor after (an id); each
// at most 256 bytes, an empty one not given, no other name. "" or a
// sentence saying what is wrong. The limit is one more than a page, to
// know whether another follows.
std::string ReadMachineQuery(const std::map<std::string, std::string>& query, MachineQuery* search);
// An audit page: since (YYYY-MM-DD or yyyymmdd-hhmmss, UTC), machine (an
// id: its actions only) and the cursor before (an id); the limit one more
// than a page.
std::string ReadAuditQuery(const std::map<std::string, std::string>& query, AuditQuery* audit);

// An entitlement's terms from named texts, as register entitle's options:
// customer, product, machines, days or expires (YYYY-MM-DD), features
// (NAME[,NAME...]), tolerate, max_transfers; an empty text is a field not
// given. "" when they make terms a licence can carry at now, else a
// sentence saying which field is wrong (never echoing it).
std::string ReadEntitlementTerms(const std::map<std::string, std::string>& fields, int64_t now,
                                 EntitlementTerms* terms);
// The fields ReadEntitlementTerms reads, for the readers of JSON and forms.
extern const char* const kEntitlementFields[];
extern const size_t kEntitlementFieldCount;

#endif  // TALLYVAR_DESK_STAFFACTIONS_H_
