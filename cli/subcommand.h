// The argument layer of the tallyvar command line: how a subcommand declares
// its options, operands and exit codes, and how it reports.
//
// A subcommand is one file, NAME_command.cpp, defining
//   void DeclareNAME(CommandDeclaration& command)
// and one row of the subcommand table, cli/subcommands.cpp; a nested one
// ("licence verify") is a row like any other. The declaration names the options and operands (parsed
// by CLI11: --name value and --name=value, "--" ends the options, -h and
// --help everywhere), the exit codes it can end with, and the action that
// runs once the command line parsed. --help, the overview and every usage
// error are made here from the declarations, so no subcommand prints its own.
//
// Messages all read "tallyvar SUBCOMMAND: [FILE: ]what went wrong" on the
// error stream (CommandContext).
#ifndef TALLYVAR_CLI_SUBCOMMAND_H_
#define TALLYVAR_CLI_SUBCOMMAND_H_

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "cli/exitcodes.h"

namespace CLI {
class App;
}

struct CommandIo {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  // Standard input is a terminal: a command about to wait for typed input
  // says so first.
  bool inIsTerminal = false;
};

// What a running subcommand reports through.
class CommandContext {
 public:
  // name: the subcommand as typed after "tallyvar" ("match", "licence show").
  CommandContext(std::string name, CommandIo& io) : name_(std::move(name)), io_(io) {}

  const std::string& Name() const { return name_; }
  CommandIo& Io() { return io_; }

  // "tallyvar NAME: message" on the error stream; returns code.
  int Fail(int code, const std::string& message);
  // "tallyvar NAME: FILE: message"; returns code.
  int Fail(int code, const std::string& file, const std::string& message);
  // "tallyvar NAME: warning: message" on the error stream; the command goes on.
  void Warn(const std::string& message);
  // A usage error: the message and "Try 'tallyvar NAME --help'."; returns
  // kExitUsage.
  // With --json among the options (AnswerInJson), the failure's object
  // follows on the output too, as FailAsJson writes it.
  int Usage(const std::string& message);
  // Set by the argument layer when the command line asked for JSON.
  void AnswerInJson(bool on) { json_ = on; }
  // Writes text to the output and makes sure it left: false, with the
  // message on the error stream, when it could not be written.
  bool Put(const std::string& text);
  // Put(text), then code; kExitWriteError when the text could not be written.
  int Finish(const std::string& text, int code = kExitOk);
  // The message of the last Fail or Usage (without "tallyvar NAME: "), or "":
  // for a command that reports its failures as JSON too.
  const std::string& LastMessage() const { return lastMessage_; }
  // For a command run with --json: the failure as one line of JSON on the
  // output, {"status":NAME,"code":N,"error":LastMessage()}, so that a script
  // reads one object whatever the outcome; returns code (kExitWriteError
  // when the line could not be written).
  int FailAsJson(int code);

 private:
  std::string name_;
  CommandIo& io_;
  std::string lastMessage_;
  bool json_ = false;
};

// What a subcommand runs once its command line parsed.
using CommandAction = std::function<int(CommandContext&)>;

struct DeclarationState;

// Declares one subcommand (or one nested subcommand, such as "licence show").
// The pointers given must outlive the parse: keep them in a struct that the
// action captures (std::make_shared).
class CommandDeclaration {
 public:
  CommandDeclaration(CLI::App* app, DeclarationState* state) : app_(app), state_(state) {}

  // The one-line summary, for the overview and the top of --help.
  void Summary(const std::string& text);
  // Text printed by --help after the summary; may span lines.
  void Describe(const std::string& text);
  // A command line that shows the command at work, "tallyvar ..." with an
  // optional "  # comment"; --help ends with the examples, in order.
  void Example(const std::string& line);
  // --name VALUE: *value is set, *given (when not null) becomes true. Given
  // twice, or with an empty value ("--name=", "--name ''"): a usage error.
  void Option(const char* name, std::string* value, const char* valueName, const char* help,
              bool* given = nullptr);
  // Marks the option --name VALUE declared before as one the command cannot
  // run without: the usage line and its help line say so, and a command line
  // without it is a usage error ("--name VALUE is needed").
  void Required(const char* name);
  // As Option, for the rare option whose empty value means something of its
  // own (seal's --key "": the empty key text).
  void OptionOrEmpty(const char* name, std::string* value, const char* valueName, const char* help,
                     bool* given = nullptr);
  // --name VALUE, any number of times, each value appended in order; an
  // empty value is a usage error.
  void RepeatableOption(const char* name, std::vector<std::string>* values, const char* valueName,
                        const char* help);
  // --name: *on becomes true. Takes no value ("--json=1" is a usage error).
  void Flag(const char* name, bool* on, const char* help);
  // --name N: a whole number of decimal digits (a leading '-' where min < 0)
  // from min to max, else a usage error naming the option and the text.
  void WholeNumber(const char* name, int* value, int min, int max, const char* valueName, const char* help,
                   bool* given = nullptr);
  // --name DATE, one form for every date and time option, in UTC:
  // "YYYY-MM-DD" is that day's first second (with moment kDayEnd its last),
  // "yyyymmdd-hhmmss" that very second; *seconds counts from 1970. A text of
  // either shape for a day or time that does not exist is refused as such
  // ("2027-02-29 is not a date"), any other text as no date.
  enum DayMoment { kDayStart, kDayEnd };
  void DateOption(const char* name, int64_t* seconds, DayMoment moment, const char* help, bool* given = nullptr);
  // An operand, in declaration order; a missing one is a usage error.
  void Operand(const char* name, std::string* value, const char* help);
  // Any number of operands, none included, after the single ones: "[NAME...]".
  void Operands(const char* name, std::vector<std::string>* values, const char* help);
  // A rule over several options, judged after each option was read: returns
  // "" or the usage message.
  void Check(std::function<std::string()> check);
  // The exit codes this command can end with besides 0, 11 and 64 (which
  // every command can), listed in its --help from the table; a meaning given
  // here replaces the table's in that help.
  void ExitCodes(std::initializer_list<int> codes);
  void ExitCode(int code, const char* meaning);
  // The action that runs when this command (not a nested one) was chosen.
  void Runs(CommandAction action);

 private:
  CLI::App* app_;
  DeclarationState* state_;
};

// One row of a subcommand table.
struct Subcommand {
  const char* name;  // as typed after "tallyvar": "seal", "licence verify"
  // Null for a subcommand of the Windows build only, in another build.
  void (*declare)(CommandDeclaration& command);
};

// The subcommands of this build, in the order the overview lists them
// (cli/subcommands.cpp).
const std::vector<Subcommand>& Subcommands();

// What follows works on any table (the tests make their own). A row's nested
// subcommands are the rows named "ROW CHILD", declared under it.

// The summary the row name declares.
std::string SummaryOf(const std::vector<Subcommand>& table, const std::string& name);
// The options the row name declares, as typed ("--json"), -h and --help last.
std::vector<std::string> OptionsOf(const std::vector<Subcommand>& table, const std::string& name);
// A run of the top-level row name on its arguments (argv after the
// subcommand's name): parsing, --help, usage errors and the action. A row
// without a declaration answers that it belongs to the Windows build.
int RunSubcommand(const std::vector<Subcommand>& table, const std::string& name,
                  const std::vector<std::string>& args, CommandIo& io);

#endif  // TALLYVAR_CLI_SUBCOMMAND_H_
