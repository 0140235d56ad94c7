// tallyvar register: the parent of the register's nested subcommands, and
// what they share (cli/register_commands.h). The Windows builds have the
// parent only, which says where the register is.
#include "cli/subcommand.h"

#ifdef _WIN32

void DeclareRegister(CommandDeclaration& command) {
  command.Summary("the vendor's register (in the Linux build only)");
  command.Describe(
      "The vendor's register of requests and licences is a vendor's tool: it is\n"
      "built in the Linux flavour and ships in the Linux archive. This build\n"
      "leaves it out.");
  command.Example("tallyvar register add request.txt   # in the Linux build");
  command.Runs([](CommandContext& context) {
    return context.Fail(kExitUsage, "the register is in the Linux build only");
  });
}

#else


#include "cli/keyoutput.h"
#include "cli/lineescape.h"
#include "cli/register_commands.h"
#include "licence/utcstamp.h"

using namespace tallyvar::licence;

void DeclareRegister(CommandDeclaration& command) {
  command.Summary("the vendor's register of requests, machines and licences");
  command.Describe(
      "Keeps every fingerprint received and every licence issued, and tells a\n"
      "customer's changed machine (a new network card) from a second machine.\n"
      "add records requests, find and history look machines up, list lists\n"
      "them, issue signs a licence and records it with its seat, revoke marks\n"
      "licences revoked. token gives the vendor's staff their tokens for the\n"
      "desk's staff pages and API; audit lists what they changed.\n"
      "The register is an SQLite file: --db FILE, else $TALLYVAR_REGISTER, else\n"
      "$XDG_DATA_HOME/tallyvar/register.sqlite (~/.local/share/tallyvar/...).\n"
      "A postgresql:// URI, or any text holding '=' (libpq's keyword=value\n"
      "form), in either place selects a PostgreSQL server instead; a file whose\n"
      "name holds '=' is written ./NAME. Only add and issue make a register;\n"
      "the others report a missing one. The schema: docs/register.md.");
  command.Example("tallyvar register add --customer \"Example Ltd\" --product Reports request.txt");
  command.Example("tallyvar register find request.txt");
}

void DeclareRegisterOptions(CommandDeclaration& command, RegisterOptions* options) {
  command.Option("--db", &options->db, "FILE|URI",
                 "the register: an SQLite file, or a PostgreSQL connection\n"
                 "string (holding '=') or postgresql:// URI",
                 &options->hasDb);
  command.Flag("--json", &options->json, "print JSON, one object a line");
}

int WithRegister(CommandContext& context, const RegisterOptions& options,
                 const std::function<int(Register&)>& body, RegisterUse use) {
  const std::string location = RegisterLocation(options.hasDb ? &options.db : nullptr);
  if (location.empty())
    return context.Usage("no register named: give --db, or set TALLYVAR_REGISTER or HOME");
  // A connection string may hold a password: named with it hidden.
  const std::string where = ShownLocation(location);
  // With --json, a failure is an object too.
  auto failed = [&context, &options](int code) { return options.json ? context.FailAsJson(code) : code; };
  try {
    std::unique_ptr<Register> reg = Register::Open(location, use == RegisterUse::kLookUp   ? RegisterAccess::kRead
                                                             : use == RegisterUse::kChange ? RegisterAccess::kWrite
                                                                                           : RegisterAccess::kCreate);
    return body(*reg);
  } catch (const RegisterRefusal& refusal) {
    int code = kExitRegisterRecord;
    switch (refusal.What()) {
      case RegisterRefusal::kNoSuchMachine:
      case RegisterRefusal::kNoSuchLicence:
      case RegisterRefusal::kNoSuchEntitlement:
      case RegisterRefusal::kNoSuchToken:
      case RegisterRefusal::kRevokedAlready: code = kExitRegisterRecord; break;
      case RegisterRefusal::kNameTaken: code = kExitExists; break;
      case RegisterRefusal::kAmbiguous: code = kExitAmbiguous; break;
      case RegisterRefusal::kSeatLimit: code = kExitSeatLimit; break;
      case RegisterRefusal::kTransferLimit:
      case RegisterRefusal::kNotSeatHolder: code = kExitTransferRefused; break;
    }
    return failed(context.Fail(code, EscapeText(refusal.what(), EscapeAs::kMessage)));
  } catch (const RegisterUnusable& error) {
    return failed(context.Fail(kExitRegister, where, EscapeText(error.what(), EscapeAs::kMessage)));
  } catch (const DatabaseError& error) {
    return failed(context.Fail(kExitRegister, where, EscapeText(error.what(), EscapeAs::kMessage)));
  }
}

std::string ShownFact(size_t f, const std::optional<std::string>& value) {
  if (!value) return std::string();
  return f == 1 ? "..." + *value : *value;
}

void AppendComparison(std::string* out, const FactComparison (&facts)[kIdentityFactCount], bool changedOnly) {
  for (size_t f = 0; f < kIdentityFactCount; ++f) {
    const FactComparison& fact = facts[f];
    if (changedOnly && fact.state == FactState::kSame) continue;
    std::string word = std::string("  ") + FactStateWord(fact.state);
    word.resize(12, ' ');
    const char* name = kIdentityFacts[f].name;
    if (fact.state == FactState::kChanged)
      AppendChangedKeyLine(out, word, name, ShownFact(f, fact.before), ShownFact(f, fact.after));
    else
      AppendKeyLine(out, word, name, ShownFact(f, fact.before ? fact.before : fact.after));
  }
}

std::string ComparisonJson(const FactComparison (&facts)[kIdentityFactCount], bool changedOnly) {
  std::string out = "[";
  for (size_t f = 0; f < kIdentityFactCount; ++f) {
    const FactComparison& fact = facts[f];
    if (changedOnly && fact.state == FactState::kSame) continue;
    if (out.size() > 1) out += ",";
    out += "{\"fact\":" + JsonString(kIdentityFacts[f].name) + ",\"state\":" +
           JsonString(FactStateWord(fact.state)) + ",\"before\":" +
           (fact.before ? JsonString(ShownFact(f, fact.before)) : "null") +
           ",\"after\":" + (fact.after ? JsonString(ShownFact(f, fact.after)) : "null") + "}";
  }
  return out + "]";
}

namespace {
std::string MachineIds(const std::vector<Candidate>& machines, const char* comma) {
  std::string ids;
  for (const Candidate& candidate : machines) ids += (ids.empty() ? "" : comma) + std::to_string(candidate.machine.id);
  return ids;
}
}  // namespace

void AppendAddNotes(std::string* out, const AddResult& result) {
  const size_t others = result.otherCustomers.size();
  if (others != 0)
    *out += std::string("  note      the same machine as ") + (others == 1 ? "machine " : "machines ") +
            MachineIds(result.otherCustomers, ", ") + " of another customer (never joined)\n";
  if (result.productKeyShared) *out += "  note      host.productkey is shared by many machines: no evidence\n";
  if (result.fpguidSentBefore)
    *out += "  note      host.fpguid was sent before with other facts (request " +
            std::to_string(*result.fpguidSentBefore) + ")\n";
}

std::string AddNotesJson(const AddResult& result) {
  std::string out;
  if (!result.otherCustomers.empty()) out += ",\"other_customers\":[" + MachineIds(result.otherCustomers, ",") + "]";
  if (result.productKeyShared) out += ",\"productkey_shared\":true";
  if (result.fpguidSentBefore) out += ",\"fpguid_sent_before\":" + std::to_string(*result.fpguidSentBefore);
  return out;
}

void AppendMachine(std::string* out, const std::string& prefix, const MachineRecord& machine) {
  std::string words = prefix + "machine " + std::to_string(machine.id) + " first " +
                      FormatUtcStamp(machine.firstSeen) + " last " + FormatUtcStamp(machine.lastSeen);
  if (machine.retired) words += " retired " + FormatUtcStamp(*machine.retired);
  AppendKeyLine(out, words + " ", "customer", machine.customer);
}

std::string MachineJson(const MachineRecord& machine) {
  std::string out = "{\"machine\":" + std::to_string(machine.id) + ",\"customer\":" +
                    JsonString(machine.customer) + ",\"first\":" + JsonString(FormatUtcStamp(machine.firstSeen)) +
                    ",\"last\":" + JsonString(FormatUtcStamp(machine.lastSeen)) + ",\"retired\":" +
                    (machine.retired ? JsonString(FormatUtcStamp(*machine.retired)) : "null") + ",\"facts\":{";
  for (size_t f = 0; f < kIdentityFactCount; ++f) {
    const std::optional<std::string>& value = f == 1 ? machine.identity.productKeyTail : machine.identity.values[f];
    out += std::string(f ? "," : "") + JsonString(kIdentityFacts[f].name) + ":" +
           (value ? JsonString(ShownFact(f, value)) : "null");
  }
  return out + "}}";
}

void AppendLicence(std::string* out, const std::string& prefix, const LicenceRecord& licence) {
  std::string words = prefix + "licence " + licence.serial + " issued " + FormatUtcStamp(licence.issued) +
                      " seat " + licence.seat;
  if (licence.revoked) words += " revoked " + FormatUtcStamp(*licence.revoked);
  AppendKeyLine(out, words + " ", "product", licence.product);
}

std::string LicenceJson(const LicenceRecord& licence) {
  return "{\"serial\":" + JsonString(licence.serial) + ",\"customer\":" + JsonString(licence.customer) +
         ",\"product\":" + JsonString(licence.product) + ",\"machine\":" + std::to_string(licence.machine) +
         ",\"request\":" + (licence.request ? std::to_string(*licence.request) : "null") +
         ",\"key\":" + (licence.keyId ? JsonString(*licence.keyId) : "null") +
         ",\"issued\":" + JsonString(FormatUtcStamp(licence.issued)) + ",\"seat\":" + JsonString(licence.seat) +
         ",\"revoked\":" + (licence.revoked ? JsonString(FormatUtcStamp(*licence.revoked)) : "null") + "}";
}

#endif  // _WIN32
