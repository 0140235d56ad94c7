// The staff's changes to licences (register/staff.h): revoking one, and
// moving a seat by retiring a machine. The transfer is counted against
// every limit the machine's seats were under, all checked before anything
// is written, so a refusal changes nothing.
#include <string>
#include <vector>

#include "register/rowvalues.h"
#include "register/staff.h"
#include "register/storedtext.h"

namespace {

std::string Digits(int64_t n) { return std::to_string(n); }

}  // namespace

LicenceRecord RevokeLicenceOnce(Register& reg, const std::string& serial, int64_t now) {
  const SqlRows rows = reg.Db().Run("SELECT revoked FROM licences WHERE serial = $1", {StoredText(serial)});
  if (!rows.empty() && rows[0][0])
    throw RegisterRefusal(RegisterRefusal::kRevokedAlready, "licence " + serial + " was revoked already");
  return reg.Revoke({serial}, now).at(0);
}

RetireResult RetireMachine(Register& reg, int64_t machine, int64_t now) {
  Database& db = reg.Db();
  const std::optional<MachineRecord> record = reg.Machine(machine);
  if (!record || record->retired)
    throw RegisterRefusal(RegisterRefusal::kNoSuchMachine,
                          record ? "machine " + Digits(machine) + " was retired already"
                                 : "there is no machine " + Digits(machine));
  // The customer's licences for a product that the machine holds a seat of
  // (a licence not revoked), with the limit of each.
  const SqlRows seats = db.Run(
      "SELECT s.customer, s.product, s.max_transfers, s.transfers FROM seats s"
      " WHERE EXISTS (SELECT 1 FROM licences l WHERE l.machine_id = $1 AND l.revoked IS NULL"
      " AND l.customer = s.customer AND l.product = s.product) ORDER BY s.customer, s.product",
      {machine});
  // The entitlements whose seat it holds.
  const SqlRows entitlements = db.Run(
      "SELECT e.id, e.max_transfers, e.transfers FROM entitlements e WHERE EXISTS (SELECT 1 FROM"
      " entitlement_licences el JOIN licences l ON l.id = el.licence_id WHERE el.entitlement_id = e.id"
      " AND l.machine_id = $1 AND l.revoked IS NULL) ORDER BY e.id",
      {machine});
  for (const SqlRow& row : seats) {
    const std::optional<int64_t> limit = RowOptionalNumber(row[2]);
    if (limit && RowNumber(row[3]) >= *limit)
      throw RegisterRefusal(RegisterRefusal::kTransferLimit,
                            "the customer's licence for the product allows " + Digits(*limit) +
                                " transfers, all made; machine " + Digits(machine) + " keeps its seat");
  }
  for (const SqlRow& row : entitlements) {
    const std::optional<int64_t> limit = RowOptionalNumber(row[1]);
    if (limit && RowNumber(row[2]) >= *limit)
      throw RegisterRefusal(RegisterRefusal::kTransferLimit,
                            "entitlement " + Digits(RowNumber(row[0])) + " allows " + Digits(*limit) +
                                " seat moves, all made; machine " + Digits(machine) + " keeps its seat");
  }
  for (const SqlRow& row : seats)
    db.Run("UPDATE seats SET transfers = transfers + 1 WHERE customer = $1 AND product = $2",
           {row[0].value_or(""), row[1].value_or("")});
  for (const SqlRow& row : entitlements)
    db.Run("UPDATE entitlements SET transfers = transfers + 1 WHERE id = $1", {RowNumber(row[0])});
  RetireResult result;
  for (const SqlRow& row :
       db.Run("SELECT serial FROM licences WHERE machine_id = $1 AND revoked IS NULL ORDER BY id", {machine}))
    result.revoked.push_back(row[0].value_or(""));
  db.Run("UPDATE licences SET revoked = $2 WHERE machine_id = $1 AND revoked IS NULL", {machine, now});
  db.Run("UPDATE machines SET retired = $2 WHERE id = $1", {machine, now});
  result.machine = *record;
  result.machine.retired = now;
  return result;
}
