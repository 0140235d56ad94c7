// The audit of the staff's actions (register/staff.h). The actor and the
// detail may carry a customer's or a host's text, so they are kept in the
// stored form (register/storedtext.h) like every text from outside.
#include <string>

#include "register/rowvalues.h"
#include "register/staff.h"

void RecordAudit(Register& reg, const AuditEntry& entry) {
  reg.Db().Run(
      "INSERT INTO staff_audit (time, actor, action, machine_id, serial, entitlement_id, detail)"
      " VALUES ($1, $2, $3, $4, $5, $6, $7)",
      {entry.time, StoredText(entry.actor), StoredText(entry.action),
       entry.machine ? SqlValue(*entry.machine) : SqlValue(),
       entry.serial ? SqlValue(StoredText(*entry.serial)) : SqlValue(),
       entry.entitlement ? SqlValue(*entry.entitlement) : SqlValue(), StoredText(entry.detail)});
}

std::vector<AuditEntry> Audit(Register& reg, const AuditQuery& query) {
  // Only these fixed clauses are joined into the text; every value is bound.
  std::string where;
  std::vector<SqlValue> params;
  auto clause = [&](const char* column, const char* op, int64_t value) {
    params.push_back(value);
    where += std::string(where.empty() ? " WHERE " : " AND ") + column + op + "$" + std::to_string(params.size());
  };
  if (query.since) clause("time", " >= ", *query.since);
  if (query.machine) clause("machine_id", " = ", *query.machine);
  if (query.before) clause("id", " < ", *query.before);
  params.push_back(static_cast<int64_t>(query.limit));
  const SqlRows rows = reg.Db().Run(
      "SELECT id, time, actor, action, machine_id, serial, entitlement_id, detail FROM staff_audit" + where +
          " ORDER BY id DESC LIMIT $" + std::to_string(params.size()),
      params);
  std::vector<AuditEntry> entries;
  for (const SqlRow& row : rows) {
    AuditEntry entry;
    entry.id = RowNumber(row[0]);
    entry.time = RowNumber(row[1]);
    entry.actor = RowStoredText(row[2]);
    entry.action = RowStoredText(row[3]);
    entry.machine = RowOptionalNumber(row[4]);
    if (row[5]) entry.serial = RowStoredText(row[5]);
    entry.entitlement = RowOptionalNumber(row[6]);
    entry.detail = RowStoredText(row[7]);
    entries.push_back(std::move(entry));
  }
  return entries;
}
