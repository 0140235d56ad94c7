// The staff's look-ups and seat moves on both engines: machine search by
// each field and together, paged; retiring a machine against the limits of
// its seats (the customer's and each entitlement's); the dashboard's counts.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "register/entitlements.h"
#include "register/staff.h"
#include "register/testing/pgenvironment.h"

namespace {

struct Facts {
  std::string customer, host, key, mac;
};

class StaffLookups : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    const std::string location = NewRegisterLocation(GetParam(), "tallyvar_staff_search");
    ASSERT_FALSE(location.empty()) << "no PostgreSQL server";
    reg_ = Register::Open(location, RegisterAccess::kCreate);
  }

  // Records a request of a new machine; its id.
  int64_t Machine(const Facts& f, int64_t now = 1000) {
    tallyvar::container::Keys keys = {{"host.fpguid", "{" + std::to_string(++requests_) + "}"}};
    if (!f.host.empty()) keys.push_back({"host.hostname", f.host});
    if (!f.key.empty()) keys.push_back({"host.productkey", f.key});
    if (!f.mac.empty()) keys.push_back({"host.macaddress", f.mac});
    AddOptions options;
    options.customer = f.customer;
    options.product = "Reports";
    AddResult result;
    reg_->Transaction(true, [&] { result = reg_->Add(keys, options, now); });
    EXPECT_EQ(AddOutcome::kNew, result.outcome) << f.host;
    return result.machine.value_or(0);
  }

  // Issues machine a licence of the customer's for Reports, as `register
  // issue` would; under the entitlement when one is given. Its serial.
  std::string Issue(int64_t machine, const std::string& customer, int64_t now, std::optional<int> maxTransfers = {},
                    const EntitlementRecord* entitlement = nullptr) {
    char serial[33];
    std::snprintf(serial, sizeof serial, "%032llx", static_cast<unsigned long long>(++serials_));
    reg_->Transaction(true, [&] {
      IssueRequest request;
      request.customer = customer;
      request.product = "Reports";
      request.machines = 10;
      request.maxTransfers = maxTransfers;
      request.now = now;
      LicenceRecord licence;
      licence.seat = entitlement ? TakeEntitlementSeat(*reg_, *entitlement, machine, 0, now).seat
                                 : reg_->TakeSeat(machine, request).seat;
      licence.serial = serial;
      licence.customer = customer;
      licence.product = "Reports";
      licence.machine = machine;
      licence.issued = now;
      licence.terms = "terms";
      reg_->RecordLicence(licence);
      if (entitlement) LinkEntitlementLicence(*reg_, entitlement->id, serial);
    });
    return serial;
  }

  std::vector<int64_t> Search(const MachineQuery& query) {
    std::vector<int64_t> ids;
    for (const MachineSummary& s : SearchMachines(*reg_, query)) ids.push_back(s.machine.id);
    return ids;
  }

  std::unique_ptr<Register> reg_;
  int requests_ = 0, serials_ = 0;
};

TEST_P(StaffLookups, SearchFindsByEachFieldAndTogetherNeverMixingCustomers) {
  const int64_t a = Machine({"Acme", "WS-01", "00330-80000-00000-AB12c", "001A2B3C4D5E"});
  const int64_t b = Machine({"Acme", "WS-02", "00330-80000-00000-ZZ999", "00-1a-2b-3c-4d-ff"});
  const int64_t c = Machine({"Other plc", "WS-01", "11111-22222-33333-QQ777", "0A0B0C0D0E0F"});
  const std::string serial = Issue(b, "Acme", 2000);
  std::string upperSerial = serial;
  for (char& ch : upperSerial) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const struct {
    MachineQuery query;
    std::vector<int64_t> found;
    const char* what;
  } cases[] = {
      {{"Acme", "", "", "", "", {}, 50}, {b, a}, "customer, newest first"},
      {{"Other plc", "", "", "", "", {}, 50}, {c}, "another customer"},
      {{"Acme ", "", "", "", "", {}, 50}, {}, "a customer is matched exactly"},
      {{"", "WS-01", "", "", "", {}, 50}, {c, a}, "host of two customers"},
      {{"Acme", "WS-01", "", "", "", {}, 50}, {a}, "customer and host"},
      {{"Other plc", "WS-02", "", "", "", {}, 50}, {}, "another customer's host"},
      {{"", "ws-01", "", "", "", {}, 50}, {}, "a host name is matched exactly"},
      {{"", "", "00:1a:2b:3c:4d:5e", "", "", {}, 50}, {a}, "MAC with colons, stored bare"},
      {{"", "", "001a.2b3c.4d5e", "", "", {}, 50}, {a}, "MAC in dotted fours"},
      {{"", "", "00-1A-2B-3C-4D-FF", "", "", {}, 50}, {b}, "MAC stored with dashes in lower case"},
      {{"", "", "001A2B3C4DFF", "", "", {}, 50}, {b}, "bare MAC, stored with dashes"},
      {{"", "", "00:1a-2b:3c:4d:5e", "", "", {}, 50}, {}, "mixed separators are no MAC"},
      {{"", "", "", "ab12C", "", {}, 50}, {a}, "key tail in another case"},
      {{"", "", "", "00330-80000-00000-AB12C", "", {}, 50}, {a}, "a whole key by its tail"},
      {{"", "", "", "B12C", "", {}, 50}, {}, "four characters are no tail"},
      {{"Other plc", "", "", "ZZ999", "", {}, 50}, {}, "another customer's key"},
      {{"", "", "", "", serial, {}, 50}, {b}, "serial"},
      {{"", "", "", "", upperSerial, {}, 50}, {b}, "serial in upper case"},
      {{"Other plc", "", "", "", serial, {}, 50}, {}, "another customer's serial"},
      {{"", "", "", "", "0", {}, 50}, {}, "no such serial"},
      {{"Acme", "WS-02", "001a2b3c4dff", "zz999", serial, {}, 50}, {b}, "every field"},
  };
  for (const auto& t : cases) EXPECT_EQ(t.found, Search(t.query)) << t.what;

  const std::vector<MachineSummary> found = SearchMachines(*reg_, {"Acme", "WS-02", "", "", "", {}, 50});
  ASSERT_EQ(1u, found.size());
  EXPECT_EQ(1, found[0].licences);
  EXPECT_EQ(1, found[0].liveLicences);
  EXPECT_EQ("WS-02", found[0].machine.identity.values[0].value_or(""));
  EXPECT_EQ("ZZ999", found[0].machine.identity.productKeyTail.value_or(""));
}

TEST_P(StaffLookups, SearchPagesByCursorAndShowsRetiredMachinesAsRetired) {
  std::vector<int64_t> all;
  for (int i = 0; i < 7; ++i) all.insert(all.begin(), Machine({"Acme", "WS-" + std::to_string(i), "", ""}));
  reg_->Transaction(true, [&] { RetireMachine(*reg_, all[3], 5000); });
  MachineQuery query;
  query.customer = "Acme";
  query.limit = 3;
  std::vector<int64_t> seen;
  for (int page = 0; page < 4; ++page) {
    const std::vector<MachineSummary> found = SearchMachines(*reg_, query);
    for (const MachineSummary& s : found) {
      seen.push_back(s.machine.id);
      EXPECT_EQ(s.machine.id == all[3], s.machine.retired.has_value()) << s.machine.id;
    }
    if (found.size() < query.limit) break;
    query.after = found.back().machine.id;
  }
  EXPECT_EQ(all, seen);
}

TEST_P(StaffLookups, RetiringCountsAgainstTheCustomersLimitAndChangesNothingWhenRefused) {
  const int64_t a = Machine({"Acme", "WS-A", "", "00000000000A"});
  const int64_t b = Machine({"Acme", "WS-B", "", "00000000000B"});
  const int64_t c = Machine({"Acme", "WS-C", "", "00000000000C"});
  const std::string sa = Issue(a, "Acme", 2000, 1);
  Issue(b, "Acme", 2000);
  Issue(c, "Acme", 2000);
  RetireResult retired;
  reg_->Transaction(true, [&] { retired = RetireMachine(*reg_, a, 3000); });
  EXPECT_EQ(3000, retired.machine.retired.value_or(0));
  EXPECT_EQ(std::vector<std::string>({sa}), retired.revoked);
  EXPECT_EQ(3000, reg_->LicencesOf(a)[0].revoked.value_or(0));

  // The one transfer allowed is made: b keeps its seat and its licence.
  try {
    reg_->Transaction(true, [&] { RetireMachine(*reg_, b, 4000); });
    ADD_FAILURE() << "a transfer beyond the limit";
  } catch (const RegisterRefusal& refusal) {
    EXPECT_EQ(RegisterRefusal::kTransferLimit, refusal.What());
  }
  EXPECT_FALSE(reg_->Machine(b)->retired);
  EXPECT_FALSE(reg_->LicencesOf(b)[0].revoked);
  EXPECT_EQ("1", reg_->Db().Run("SELECT transfers FROM seats")[0][0].value_or(""));

  for (int64_t gone : {a, int64_t{999}}) {
    try {
      reg_->Transaction(true, [&] { RetireMachine(*reg_, gone, 5000); });
      ADD_FAILURE() << "retired: " << gone;
    } catch (const RegisterRefusal& refusal) {
      EXPECT_EQ(RegisterRefusal::kNoSuchMachine, refusal.What()) << gone;
    }
  }
  EXPECT_EQ(3000, reg_->Machine(a)->retired.value_or(0));
}

TEST_P(StaffLookups, RetiringCountsAgainstEachEntitlementWhoseSeatTheMachineHeld) {
  EntitlementTerms terms;
  terms.customer = "Acme";
  terms.product = "Reports";
  terms.machines = 5;
  terms.maxTransfers = 1;
  int64_t limitedId = 0, freeId = 0;
  reg_->Transaction(true, [&] {
    CreateEntitlement(*reg_, terms, 100, &limitedId);
    terms.maxTransfers.reset();
    CreateEntitlement(*reg_, terms, 100, &freeId);
  });
  const std::vector<EntitlementRecord> entitlements = Entitlements(*reg_, "");
  const int64_t a = Machine({"Acme", "WS-A", "", "00000000000A"});
  const int64_t b = Machine({"Acme", "WS-B", "", "00000000000B"});
  const int64_t c = Machine({"Acme", "WS-C", "", "00000000000C"});
  Issue(a, "Acme", 2000, {}, &entitlements[0]);
  Issue(b, "Acme", 2000, {}, &entitlements[0]);
  Issue(c, "Acme", 2000, {}, &entitlements[1]);
  reg_->Transaction(true, [&] { RetireMachine(*reg_, a, 3000); });
  try {
    reg_->Transaction(true, [&] { RetireMachine(*reg_, b, 3100); });
    ADD_FAILURE() << "the entitlement's limit was not enforced";
  } catch (const RegisterRefusal& refusal) {
    EXPECT_EQ(RegisterRefusal::kTransferLimit, refusal.What());
  }
  EXPECT_FALSE(reg_->Machine(b)->retired);
  EXPECT_EQ(1, EntitlementSeatsUsed(*reg_, limitedId));
  // The other entitlement sets no limit: its machine moves.
  reg_->Transaction(true, [&] { RetireMachine(*reg_, c, 3200); });
  EXPECT_EQ(0, EntitlementSeatsUsed(*reg_, freeId));
  const SqlRows counted = reg_->Db().Run("SELECT id, transfers FROM entitlements ORDER BY id");
  EXPECT_EQ("1", counted[0][1].value_or(""));
  EXPECT_EQ("1", counted[1][1].value_or(""));
}

TEST_P(StaffLookups, TheDashboardCountsLicencesPerDayAndSeatsPerCustomer) {
  const int64_t day = 86400;
  const int64_t a = Machine({"Acme", "WS-A", "", "00000000000A"});
  const int64_t b = Machine({"Acme", "WS-B", "", "00000000000B"});
  const int64_t c = Machine({"Other plc", "WS-C", "", "00000000000C"});
  Issue(a, "Acme", 10 * day);
  Issue(a, "Acme", 10 * day + 5);  // a reissue: one machine still
  Issue(b, "Acme", 12 * day - 1);
  Issue(c, "Other plc", 13 * day);
  const std::vector<DayCount> days = LicencesPerDay(*reg_, 10 * day + 1, 13 * day);
  ASSERT_EQ(2u, days.size());
  EXPECT_EQ(10 * day, days[0].day);
  EXPECT_EQ(1, days[0].count);
  EXPECT_EQ(11 * day, days[1].day);
  EXPECT_EQ(1, days[1].count);
  reg_->Transaction(true, [&] { RetireMachine(*reg_, b, 14 * day); });
  const std::vector<CustomerSeats> seats = SeatsPerCustomer(*reg_);
  ASSERT_EQ(2u, seats.size());
  EXPECT_EQ("Acme", seats[0].customer);
  EXPECT_EQ(1, seats[0].used);
  EXPECT_EQ(10, seats[0].allowed);
  EXPECT_EQ("Other plc", seats[1].customer);
  EXPECT_EQ(1, seats[1].used);
}

INSTANTIATE_TEST_SUITE_P(BothEngines, StaffLookups, ::testing::Values(Engine::kSqlite, Engine::kPostgres),
                         [](const ::testing::TestParamInfo<Engine>& info) { return EngineTestName(info.param); });

}  // namespace
