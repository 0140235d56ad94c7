// The staff's machine search (register/staff.h). Each field becomes one
// equality that leads an index of version 5 (docs/register.md), with the
// machine's id after it, so that a page newest first from the cursor is a
// short walk down one index however large the register is.
#include <string>
#include <vector>

#include "register/macaddress.h"
#include "register/rowvalues.h"
#include "register/staff.h"

namespace {

// The machine's columns, then its licences and its licences not revoked.
const std::string& SearchColumns() {
  static const std::string columns =
      std::string(kMachineColumns) +
      ", (SELECT count(*) FROM licences l WHERE l.machine_id = machines.id),"
      " (SELECT count(*) FROM licences l WHERE l.machine_id = machines.id AND l.revoked IS NULL)";
  return columns;
}

const size_t kKeyTailCharacters = 5;
const size_t kSerialDigits = 32;

// A serial as licences hold it: 32 lower-case hex digits; other text as it is.
std::string SerialAsHeld(const std::string& typed) {
  std::string serial = typed;
  if (serial.size() != kSerialDigits) return serial;
  for (char& c : serial) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return typed;
  }
  return serial;
}

}  // namespace

std::vector<MachineSummary> SearchMachines(Register& reg, const MachineQuery& query) {
  // Only these fixed clauses are joined into the text; every value is bound.
  std::string where;
  std::vector<SqlValue> params;
  auto bind = [&](SqlValue value) {
    params.push_back(std::move(value));
    return "$" + std::to_string(params.size());
  };
  auto clause = [&](const std::string& text) { where += (where.empty() ? " WHERE " : " AND ") + text; };
  // A customer holds thousands of machines, a host name, MAC, key or
  // serial a few: beside one of those the customer is only checked, written
  // so that no index serves it and the planner (which a register never
  // gives statistics) walks the narrow index instead.
  const bool narrower = !query.host.empty() || !query.mac.empty() || !query.keyTail.empty() || !query.serial.empty();
  if (!query.customer.empty())
    clause(std::string(narrower ? "customer || '' = " : "customer = ") + bind(StoredText(query.customer)));
  if (!query.host.empty()) clause("hostname_digest = " + bind(TextDigest(query.host)));
  if (!query.mac.empty()) {
    // Any usual spelling finds the machine whatever spelling its
    // fingerprint held; text that is no MAC is looked for as it is.
    std::string digits;
    std::vector<std::string> forms = {query.mac};
    if (ReadMacAddress(query.mac, &digits)) forms = MacAddressForms(digits);
    std::string list;
    for (const std::string& form : forms) list += (list.empty() ? "" : ", ") + bind(TextDigest(form));
    clause("macaddress_digest IN (" + list + ")");
  }
  if (!query.keyTail.empty()) {
    // A whole key typed names its tail; the engine folds the case of both
    // sides alike, as the index does.
    const std::string& typed = query.keyTail;
    const std::string tail = typed.substr(typed.size() > kKeyTailCharacters ? typed.size() - kKeyTailCharacters : 0);
    clause("upper(productkey_tail) = upper(CAST(" + bind(StoredText(tail)) + " AS TEXT))");
  }
  if (!query.serial.empty())
    clause("id = (SELECT machine_id FROM licences WHERE serial = " + bind(StoredText(SerialAsHeld(query.serial))) +
           ")");
  if (query.after) clause("id < " + bind(*query.after));
  const std::string limit = bind(static_cast<int64_t>(query.limit));
  std::vector<MachineSummary> found;
  for (const SqlRow& row : reg.Db().Run(
           "SELECT " + SearchColumns() + " FROM machines" + where + " ORDER BY id DESC LIMIT " + limit,
           params)) {
    MachineSummary summary;
    summary.machine = MachineOfRow(row);
    summary.licences = RowNumber(row[9]);
    summary.liveLicences = RowNumber(row[10]);
    found.push_back(std::move(summary));
  }
  return found;
}
