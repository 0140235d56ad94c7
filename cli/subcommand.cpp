#include "cli/subcommand.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <list>
#include <stdexcept>
#include <ostream>
#include <utility>

#include <CLI/CLI.hpp>

#include "cli/keyoutput.h"
#include "cli/lineescape.h"
#include "licence/utcstamp.h"

// ---------------------------------------------------------------------------
// Reporting.

int CommandContext::Fail(int code, const std::string& message) {
  io_.err << "tallyvar " << name_ << ": " << message << "\n";
  lastMessage_ = message;
  return code;
}

int CommandContext::Fail(int code, const std::string& file, const std::string& message) {
  return Fail(code, EscapeText(file, EscapeAs::kMessage) + ": " + message);
}

void CommandContext::Warn(const std::string& message) {
  io_.err << "tallyvar " << name_ << ": warning: " << message << "\n";
}

int CommandContext::Usage(const std::string& message) {
  io_.err << "tallyvar " << name_ << ": " << message << "\n"
          << "Try 'tallyvar " << name_ << " --help'.\n";
  lastMessage_ = message;
  return json_ ? FailAsJson(kExitUsage) : kExitUsage;
}

int CommandContext::FailAsJson(int code) {
  const ExitCodeEntry* entry = FindExitCode(code);
  return Finish("{\"status\":" + JsonString(entry != nullptr ? entry->name : "") + ",\"code\":" +
                    std::to_string(code) + ",\"error\":" + JsonString(lastMessage_) + "}\n",
                code);
}

bool CommandContext::Put(const std::string& text) {
  io_.out.write(text.data(), static_cast<std::streamsize>(text.size()));
  io_.out.flush();
  if (io_.out) return true;
  Fail(kExitWriteError, "the output could not be written");
  return false;
}

int CommandContext::Finish(const std::string& text, int code) {
  return Put(text) ? code : kExitWriteError;
}

// ---------------------------------------------------------------------------
// Declarations.

namespace {

struct HelpLine {
  std::string left;  // "--tolerate N", "REFERENCE"
  std::string text;
  const std::vector<std::string>* given = nullptr;  // a valued option's values as typed
  bool required = false;
};

}  // namespace

struct DeclarationState {
  std::string name;  // as typed after "tallyvar": "match", "licence show"
  std::string summary;
  std::string description;
  std::vector<std::string> examples;
  std::vector<HelpLine> options;
  std::vector<HelpLine> operands;
  std::vector<std::string*> operandValues;
  std::vector<std::string>* operandList = nullptr;  // Operands(), when declared
  std::vector<std::pair<int, std::string>> exitCodes;  // meaning "" = the table's
  CommandAction action;
  CLI::App* app = nullptr;
  std::vector<std::pair<CLI::App*, std::unique_ptr<DeclarationState>>> nested;
  // Every option's values as CLI11 collected them, judged after the parse:
  // each check returns a usage message, or "" when the option is fine.
  std::list<std::vector<std::string>> texts;
  std::vector<std::function<std::string()>> checks;
};

namespace {

// Declares --name VALUE with its help line. CLI11 keeps every occurrence, so
// that the layer itself can refuse a repeated option with its own message.
std::vector<std::string>* AddValued(DeclarationState* state, CLI::App* app, const char* name,
                                    const char* valueName, const char* help) {
  state->texts.emplace_back();
  std::vector<std::string>* texts = &state->texts.back();
  app->add_option(name, *texts)
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  state->options.push_back({std::string(name) + " " + valueName, help, texts});
  return texts;
}

// "--output" of "-o,--output": the name messages use.
std::string LongName(const char* name) {
  const std::string names(name);
  return names.substr(names.rfind(',') + 1);
}

// An empty value ("--output=", "--product ''") is never meant: every valued
// option needs one. "" or the usage message.
std::string NeedsValue(const char* name, const std::string& text) {
  return text.empty() ? LongName(name) + " needs a value" : std::string();
}

// Declares --name VALUE, given at most once: judge takes the value and
// returns "" or the usage message; *given (when not null) becomes true.
void AddSingleValued(DeclarationState* state, CLI::App* app, const char* name, const char* valueName,
                     const char* help, bool* given, std::function<std::string(const std::string&)> judge) {
  std::vector<std::string>* texts = AddValued(state, app, name, valueName, help);
  state->checks.push_back([=]() -> std::string {
    if (texts->empty()) return "";
    if (texts->size() > 1) return LongName(name) + " may be given only once";
    if (std::string message = judge(texts->front()); !message.empty()) return message;
    if (given != nullptr) *given = true;
    return "";
  });
}

// A whole decimal number from min to max: digits only, with one leading '-'
// where min < 0.
bool ParseWholeNumber(const std::string& text, int min, int max, int* value) {
  size_t i = 0;
  const bool negative = min < 0 && !text.empty() && text[0] == '-';
  if (negative) i = 1;
  if (i == text.size() || text.size() - i > 10) return false;
  long long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  if (negative) v = -v;
  if (v < min || v > max) return false;
  *value = static_cast<int>(v);
  return true;
}

// Whether text has the shape of a date or a stamp, digits where its digits go
// and '-' where its dash goes, whatever the numbers.
bool HasShape(const std::string& text, const char* shape) {
  if (text.size() != std::strlen(shape)) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (shape[i] == '9' ? text[i] < '0' || text[i] > '9' : text[i] != shape[i]) return false;
  return true;
}

std::string WholeNumberRule(int min, int max) {
  if (min == INT_MIN && max == INT_MAX) return "a whole number";
  if (max == INT_MAX) return "a whole number of " + std::to_string(min) + " or more";
  return "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
}

}  // namespace

void CommandDeclaration::Summary(const std::string& text) { state_->summary = text; }

void CommandDeclaration::Describe(const std::string& text) { state_->description = text; }

void CommandDeclaration::Example(const std::string& line) { state_->examples.push_back(line); }

void CommandDeclaration::Option(const char* name, std::string* value, const char* valueName, const char* help,
                                bool* given) {
  AddSingleValued(state_, app_, name, valueName, help, given, [name, value](const std::string& text) {
    *value = text;
    return NeedsValue(name, text);
  });
}

void CommandDeclaration::OptionOrEmpty(const char* name, std::string* value, const char* valueName,
                                       const char* help, bool* given) {
  AddSingleValued(state_, app_, name, valueName, help, given, [value](const std::string& text) {
    *value = text;
    return std::string();
  });
}

void CommandDeclaration::Required(const char* name) {
  // Named as declared ("-o,--output") or by its long name ("--output").
  const std::string wanted = LongName(name) + " ";
  for (HelpLine& option : state_->options) {
    if (option.given == nullptr) continue;
    const size_t space = option.left.find(' ');
    const std::string names = option.left.substr(0, space);
    if (LongName(names.c_str()) + " " != wanted) continue;
    option.required = true;
    option.text += " (required)";
    const std::vector<std::string>* given = option.given;
    const std::string message = LongName(names.c_str()) + option.left.substr(space) + " is needed";
    // An empty value names nothing either.
    state_->checks.push_back(
        [given, message]() { return given->empty() || given->front().empty() ? message : std::string(); });
    return;
  }
  // A declaration that names no option of its own is the command's fault,
  // found by the first test that asks for its help.
  throw std::logic_error(std::string("Required(") + name + "): no such valued option declared before");
}

void CommandDeclaration::RepeatableOption(const char* name, std::vector<std::string>* values,
                                          const char* valueName, const char* help) {
  std::vector<std::string>* texts = AddValued(state_, app_, name, valueName, help);
  state_->checks.push_back([=]() -> std::string {
    *values = *texts;
    for (const std::string& text : *texts)
      if (std::string message = NeedsValue(name, text); !message.empty()) return message;
    return "";
  });
}

void CommandDeclaration::Flag(const char* name, bool* on, const char* help) {
  CLI::Option* option = app_->add_flag(std::string(name))->description(help)->disable_flag_override();
  state_->options.push_back({name, help});
  state_->checks.push_back([=]() -> std::string {
    if (option->count() > 0) *on = true;
    return "";
  });
}

void CommandDeclaration::WholeNumber(const char* name, int* value, int min, int max, const char* valueName,
                                     const char* help, bool* given) {
  AddSingleValued(state_, app_, name, valueName, help, given, [=](const std::string& text) {
    if (ParseWholeNumber(text, min, max, value)) return std::string();
    return std::string(name) + " needs " + WholeNumberRule(min, max) + ", not " + Quoted(text);
  });
}

void CommandDeclaration::DateOption(const char* name, int64_t* seconds, DayMoment moment, const char* help,
                                    bool* given) {
  AddSingleValued(state_, app_, name, "DATE", help, given, [=](const std::string& text) {
    using tallyvar::licence::kSecondsPerDay;
    if (text.empty()) return NeedsValue(name, text);
    if (tallyvar::licence::ParseUtcStamp(text, seconds)) return std::string();
    if (tallyvar::licence::ParseIsoDate(text, seconds)) {
      if (moment == kDayEnd) *seconds += kSecondsPerDay - 1;
      return std::string();
    }
    if (HasShape(text, "9999-99-99") || HasShape(text, "99999999-999999"))
      return std::string(name) + ": " + text + " is not a date";
    return std::string(name) + " needs a date, YYYY-MM-DD or yyyymmdd-hhmmss (UTC), not " + Quoted(text);
  });
}

void CommandDeclaration::Operand(const char* name, std::string* value, const char* help) {
  app_->add_option(name, *value, help);
  state_->operands.push_back({name, help});
  state_->operandValues.push_back(value);
}

void CommandDeclaration::Operands(const char* name, std::vector<std::string>* values, const char* help) {
  app_->add_option(name, *values, help);
  state_->operands.push_back({std::string("[") + name + "...]", help});
  state_->operandList = values;
}

void CommandDeclaration::Check(std::function<std::string()> check) { state_->checks.push_back(std::move(check)); }

void CommandDeclaration::ExitCodes(std::initializer_list<int> codes) {
  for (const int code : codes) state_->exitCodes.emplace_back(code, "");
}

void CommandDeclaration::ExitCode(int code, const char* meaning) {
  for (auto& entry : state_->exitCodes) {
    if (entry.first != code) continue;
    entry.second = meaning;
    return;
  }
  state_->exitCodes.emplace_back(code, meaning);
}

void CommandDeclaration::Runs(CommandAction action) { state_->action = std::move(action); }

// ---------------------------------------------------------------------------
// Help, parsing and running.

namespace {

void AppendColumns(std::string* out, const std::vector<HelpLine>& lines) {
  size_t width = 0;
  for (const HelpLine& line : lines) width = std::max(width, line.left.size());
  for (const HelpLine& line : lines) {
    std::string left = "  " + line.left;
    left.resize(width + 4, ' ');
    // Continuation lines of a text line up under its first line.
    std::string text;
    for (const char c : line.text) {
      text += c;
      if (c == '\n') text += std::string(width + 4, ' ');
    }
    *out += left + text + "\n";
  }
}

std::string Help(const DeclarationState& state) {
  std::string out = "Usage: tallyvar " + state.name;
  if (!state.nested.empty()) out += " SUBCOMMAND";
  for (const HelpLine& option : state.options)
    if (option.required) out += " " + option.left;
  out += " [OPTIONS]";
  for (const HelpLine& operand : state.operands) out += " " + operand.left;
  out += "\n" + state.summary + "\n";
  if (!state.description.empty()) out += "\n" + state.description + (state.description.back() == '\n' ? "" : "\n");
  if (!state.nested.empty()) {
    std::vector<HelpLine> lines;
    for (const auto& nested : state.nested) lines.push_back({nested.second->name.substr(state.name.size() + 1),
                                                             nested.second->summary});
    out += "\nSubcommands ('tallyvar " + state.name + " SUBCOMMAND --help' describes one):\n";
    AppendColumns(&out, lines);
  }
  if (!state.operands.empty()) {
    out += "\nOperands:\n";
    AppendColumns(&out, state.operands);
  }
  std::vector<HelpLine> options = state.options;
  options.push_back({"-h, --help", "print this help and exit"});
  out += "\nOptions (--name VALUE or --name=VALUE; '--' ends the options):\n";
  AppendColumns(&out, options);

  // 0 first, then the command's own codes, then the ones every command has.
  std::vector<std::pair<int, std::string>> codes = {{kExitOk, ""}};
  codes.insert(codes.end(), state.exitCodes.begin(), state.exitCodes.end());
  codes.insert(codes.end(), {{kExitWriteError, ""}, {kExitUsage, ""}});
  std::stable_sort(codes.begin(), codes.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<HelpLine> lines;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (i > 0 && codes[i].first == codes[i - 1].first) continue;
    const ExitCodeEntry* entry = FindExitCode(codes[i].first);
    const std::string meaning = !codes[i].second.empty() ? codes[i].second
                                : entry != nullptr         ? entry->meaning
                                                           : "";
    lines.push_back({std::to_string(codes[i].first), meaning});
  }
  out += "\nExit codes:\n";
  AppendColumns(&out, lines);
  if (!state.examples.empty()) {
    out += "\nExample" + std::string(state.examples.size() > 1 ? "s" : "") + ":\n";
    for (const std::string& example : state.examples) out += "  " + example + "\n";
  }
  return out;
}

// A usage message for what CLI11 refused itself.
std::string ParseErrorMessage(const CLI::ParseError& error) {
  const std::string what = error.what();
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    // "NAME: 1 required TYPE missing", "NAME was given a disallowed flag override"
    const std::string name = what.substr(0, what.find_first_of(": "));
    if (what.find("flag override") != std::string::npos) return "--" + name + " takes no value";
    if (what.find("required") != std::string::npos) return name + " needs a value";
  }
  // CLI11's own words may quote an argument: escaped, as every echoed value.
  return EscapeText(what, EscapeAs::kMessage);
}

// The declaration CLI11 chose: the deepest nested one that parsed.
DeclarationState* Chosen(DeclarationState* state) {
  for (auto& nested : state->nested)
    if (nested.first->parsed()) return Chosen(nested.second.get());
  return state;
}

// Runs the layer's own checks of what CLI11 parsed, from the top down; the
// first message, or "".
std::string CheckParsed(DeclarationState* state) {
  // An option CLI11 does not know comes first: the rules over the options
  // would judge a command line that is not the one meant.
  for (const std::string& extra : state->app->remaining())
    if (extra != "--" && extra.size() > 1 && extra[0] == '-') return "unknown option " + Quoted(extra);
  for (auto& check : state->checks)
    if (std::string message = check(); !message.empty()) return message;
  // An operand CLI11 could not place.
  for (const std::string& extra : state->app->remaining()) {
    if (extra == "--") continue;  // CLI11 keeps the end-of-options mark here
    return "unexpected operand " + Quoted(extra);
  }
  for (auto& nested : state->nested)
    if (nested.first->parsed()) return CheckParsed(nested.second.get());
  return "";
}

bool AnyOperand(const DeclarationState& state) {
  for (const std::string* value : state.operandValues)
    if (!value->empty()) return true;
  if (state.operandList != nullptr && !state.operandList->empty()) return true;
  for (const std::string& extra : state.app->remaining())
    if (extra != "--") return true;
  for (const auto& nested : state.nested)
    if (nested.first->parsed() && AnyOperand(*nested.second)) return true;
  return false;
}

const Subcommand* FindRow(const std::vector<Subcommand>& table, const std::string& name) {
  for (const Subcommand& row : table)
    if (name == row.name) return &row;
  return nullptr;
}

// Declares the row name on app, then each declared row one word below it
// ("NAME CHILD") as a nested subcommand, and so on down.
void DeclareTree(const std::vector<Subcommand>& table, const Subcommand& row, CLI::App* app,
                 DeclarationState* state) {
  state->name = row.name;
  state->app = app;
  app->set_help_flag("-h,--help");
  app->allow_extras();
  // An operand such as a path "/tmp/x" is never an option, on Windows too.
  app->allow_windows_style_options(false);
  CommandDeclaration declaration(app, state);
  row.declare(declaration);
  const std::string prefix = state->name + " ";
  for (const Subcommand& child : table) {
    const std::string name = child.name;
    if (child.declare == nullptr || name.compare(0, prefix.size(), prefix) != 0 ||
        name.find(' ', prefix.size()) != std::string::npos)
      continue;
    CLI::App* nested = app->add_subcommand(name.substr(prefix.size()));
    auto nestedState = std::make_unique<DeclarationState>();
    DeclareTree(table, child, nested, nestedState.get());
    state->nested.emplace_back(nested, std::move(nestedState));
  }
}

// Declares the row name; false for no such row, or one without a declaration.
bool DeclareRow(const std::vector<Subcommand>& table, const std::string& name, CLI::App* app,
                DeclarationState* state) {
  const Subcommand* row = FindRow(table, name);
  if (row == nullptr || row->declare == nullptr) return false;
  DeclareTree(table, *row, app, state);
  return true;
}

}  // namespace

std::string SummaryOf(const std::vector<Subcommand>& table, const std::string& name) {
  CLI::App app;
  DeclarationState state;
  if (!DeclareRow(table, name, &app, &state)) return "";
  return state.summary;
}

std::vector<std::string> OptionsOf(const std::vector<Subcommand>& table, const std::string& name) {
  CLI::App app;
  DeclarationState state;
  std::vector<std::string> options;
  if (!DeclareRow(table, name, &app, &state)) return options;
  // "-o,--output FILE": each of its names.
  for (const HelpLine& option : state.options) {
    const std::string names = option.left.substr(0, option.left.find(' '));
    for (size_t at = 0; at <= names.size();) {
      const size_t end = std::min(names.find(',', at), names.size());
      options.push_back(names.substr(at, end - at));
      at = end + 1;
    }
  }
  options.insert(options.end(), {"-h", "--help"});
  return options;
}

int RunSubcommand(const std::vector<Subcommand>& table, const std::string& name,
                  const std::vector<std::string>& args, CommandIo& io) {
  CLI::App app;
  DeclarationState top;
  if (!DeclareRow(table, name, &app, &top)) {
    CommandContext context(name, io);
    return context.Fail(kExitUsage, FindRow(table, name) != nullptr
                                        ? "Windows build only (tallyvar.exe)"
                                        : "no such subcommand");
  }

  // CLI11 reads "--name=" as "--name" and takes the next argument as the
  // value; an empty value is meant, so it is passed as one.
  std::vector<std::string> split;
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    optionsEnded = optionsEnded || arg == "--";
    if (!optionsEnded && arg.size() > 3 && arg.compare(0, 2, "--") == 0 && arg.back() == '=' &&
        arg.find('=') == arg.size() - 1) {
      split.push_back(arg.substr(0, arg.size() - 1));
      split.emplace_back();
    } else {
      split.push_back(arg);
    }
  }
  std::reverse(split.begin(), split.end());  // CLI11 takes the arguments last first

  bool help = false;
  std::string message;
  try {
    app.parse(split);
  } catch (const CLI::CallForHelp&) {
    help = true;
  } catch (const CLI::ParseError& error) {
    message = ParseErrorMessage(error);
  }
  DeclarationState* chosen = Chosen(&top);
  CommandContext context(chosen->name, io);
  // A usage error of a command that answers in JSON, asked for it, is an
  // object too. --json counts only among the options, before any "--".
  const auto optionsEnd = std::find(args.begin(), args.end(), "--");
  const bool jsonAsked = chosen->app->get_option_no_throw("--json") != nullptr &&
                         std::find(args.begin(), optionsEnd, "--json") != optionsEnd;
  context.AnswerInJson(jsonAsked);
  if (!message.empty()) return context.Usage(message);
  if (help) {
    // A file named "--help" among the operands must not end a comparison
    // with 0.
    if (AnyOperand(top)) return context.Usage("--help goes without operands");
    return context.Finish(Help(*chosen));
  }
  if (std::string problem = CheckParsed(&top); !problem.empty()) return context.Usage(problem);
  for (size_t i = 0; i < chosen->operandValues.size(); ++i)
    if (chosen->operandValues[i]->empty() && chosen->app->get_option(chosen->operands[i].left)->count() == 0)
      return context.Usage(chosen->operands[i].left + " is missing");
  if (!chosen->action) return context.Usage(chosen->nested.empty() ? "has nothing to run" : "needs a SUBCOMMAND");
  return chosen->action(context);
}
