// tallyvar register add|find|history|list|revoke|issue: the vendor's register
// of requests and licences (register/register.h; the schema:
// docs/register.md). Native only.
//
// Each nested subcommand lives in its own register_NAME.cpp, a row of the
// subcommand table under "register"; register_command.cpp holds what they
// share: the register's place, opening it, the failures' codes and the
// printing of machines, facts and licences.
//
// Every text from a request is printed escaped as `read` prints it, after
// our own words on its line, so no value can pass for our own output.
#ifndef TALLYVAR_CLI_REGISTER_COMMANDS_H_
#define TALLYVAR_CLI_REGISTER_COMMANDS_H_

#include <functional>
#include <memory>
#include <string>

#include "register/register.h"

class CommandContext;
class CommandDeclaration;

struct RegisterOptions {
  std::string db;
  bool hasDb = false;
  bool json = false;
};

// Declares --db and --json.
void DeclareRegisterOptions(CommandDeclaration& command, RegisterOptions* options);

// Opens the register and runs body on it; the exceptions of the register
// become their exit codes (40-44) with the message on the error stream.
// body returns the exit code.
// How a command uses the register (RegisterAccess): kLookUp only reads it,
// opened read-only; kChange changes a register that exists; kCreate may make
// one. Only the commands that record what a customer sent (add, issue, and
// the like) are kCreate: for the others a register that is not there is an
// error (40), never a new, empty one at a mistyped place.
enum class RegisterUse { kLookUp, kChange, kCreate };
int WithRegister(CommandContext& context, const RegisterOptions& options,
                 const std::function<int(Register&)>& body, RegisterUse use);

// A value of fact f as people read it: the product key as "..." and its
// last five characters.
std::string ShownFact(size_t f, const std::optional<std::string>& value);

// One line per identity fact: its state word, then name=value (a changed
// one "old -> new"), escaped. changedOnly: only the facts that differ.
void AppendComparison(std::string* out, const FactComparison (&facts)[tallyvar::licence::kIdentityFactCount], bool changedOnly);
// The same as a JSON array of {"fact","state","before","after"}.
std::string ComparisonJson(const FactComparison (&facts)[tallyvar::licence::kIdentityFactCount], bool changedOnly);

// The notes on a recorded request, a line '  note      ...' each, in our own
// words: another customer's machine that it matches (never joined), a
// shared product key (no evidence), an fpguid sent before with other facts.
void AppendAddNotes(std::string* out, const AddResult& result);
// The same as JSON members (",\"other_customers\":[...]" and the like; ""
// when there are none).
std::string AddNotesJson(const AddResult& result);

// "machine ID" with its dates, then customer=NAME; a line.
void AppendMachine(std::string* out, const std::string& prefix, const MachineRecord& machine);
std::string MachineJson(const MachineRecord& machine);
// "licence SERIAL issued STAMP seat SEAT [revoked STAMP] product=NAME"; a line.
void AppendLicence(std::string* out, const std::string& prefix, const LicenceRecord& licence);
std::string LicenceJson(const LicenceRecord& licence);

// The audit's actor for what the command line changes (register token add
// and revoke), and the entry of such a change (action "create token" or
// "revoke token"); in the caller's transaction.
constexpr char kCommandLineActor[] = "command line";
struct StaffToken;
void AuditTokenChange(Register& reg, const std::string& action, const StaffToken& token, int64_t now);

#endif  // TALLYVAR_CLI_REGISTER_COMMANDS_H_
