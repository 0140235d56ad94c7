// The dashboard's counts (register/staff.h).
#include <map>
#include <string>
#include <vector>

#include "register/rowvalues.h"
#include "register/staff.h"

namespace {

const int64_t kDay = 86400;

}  // namespace

std::vector<DayCount> LicencesPerDay(Register& reg, int64_t from, int64_t to) {
  // Times are from 1970 on: whole division is the day's number.
  std::vector<DayCount> days;
  for (const SqlRow& row : reg.Db().Run(
           "SELECT issued / 86400, count(*) FROM licences WHERE issued >= $1 AND issued < $2"
           " GROUP BY issued / 86400 ORDER BY 1",
           {from, to}))
    days.push_back({RowNumber(row[0]) * kDay, RowNumber(row[1])});
  return days;
}

std::vector<CustomerSeats> SeatsPerCustomer(Register& reg) {
  // Allowed: the machines of the customer's licences for each product
  // (seats) and of its entitlements in force. Used: its machines in use
  // holding a licence not revoked, each once, however many licences and
  // entitlements it holds.
  std::map<std::string, CustomerSeats> customers;
  auto of = [&](const std::string& name) -> CustomerSeats& {
    CustomerSeats& c = customers[name];
    c.customer = name;
    return c;
  };
  for (const SqlRow& row : reg.Db().Run("SELECT customer, sum(machines) FROM seats GROUP BY customer"))
    of(RowStoredText(row[0])).allowed += RowNumber(row[1]);
  // An entitlement's customer is kept as it was given (a licence's holder).
  for (const SqlRow& row :
       reg.Db().Run("SELECT customer, sum(machines) FROM entitlements WHERE revoked IS NULL GROUP BY customer"))
    of(row[0].value_or("")).allowed += RowNumber(row[1]);
  for (const SqlRow& row : reg.Db().Run(
           "SELECT l.customer, count(DISTINCT l.machine_id) FROM licences l JOIN machines m ON m.id = l.machine_id"
           " WHERE l.revoked IS NULL AND m.retired IS NULL GROUP BY l.customer"))
    of(RowStoredText(row[0])).used += RowNumber(row[1]);
  std::vector<CustomerSeats> list;
  for (auto& entry : customers) list.push_back(std::move(entry.second));
  return list;
}
