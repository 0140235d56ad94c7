// tallyvar register history: every request and licence of one machine,
// oldest first, with what changed at each request.
#include <memory>
#include <string>

#include "cli/keyoutput.h"
#include "cli/lineescape.h"
#include "cli/register_commands.h"
#include "cli/subcommand.h"
#include "licence/utcstamp.h"

using namespace tallyvar::licence;

namespace {

struct HistoryOptions {
  RegisterOptions reg;
  std::string machineText;
  int64_t machine = 0;
};

void AppendRequestText(std::string* out, const RequestRecord& request) {
  *out += FormatUtcStamp(request.received) + " request " + std::to_string(request.id) + " " + request.outcome + "\n";
  if (request.fpguid) AppendKeyLine(out, "  fact      ", "host.fpguid", *request.fpguid);
  if (request.fpdate) AppendKeyLine(out, "  fact      ", "host.fpdate", *request.fpdate);
  if (!request.customer.empty()) AppendKeyLine(out, "  given     ", "customer", request.customer);
  if (!request.product.empty()) AppendKeyLine(out, "  given     ", "product", request.product);
  if (!request.note.empty()) AppendKeyLine(out, "  given     ", "note", request.note);
}

std::string RequestJson(const RequestRecord& request) {
  auto text = [](const std::optional<std::string>& value) { return value ? JsonString(*value) : "null"; };
  return "{\"request\":" + std::to_string(request.id) + ",\"received\":" +
         JsonString(FormatUtcStamp(request.received)) + ",\"outcome\":" + JsonString(request.outcome) +
         ",\"fpguid\":" + text(request.fpguid) + ",\"fpdate\":" + text(request.fpdate) +
         ",\"customer\":" + JsonString(request.customer) + ",\"product\":" + JsonString(request.product) +
         ",\"note\":" + JsonString(request.note);
}

int History(const HistoryOptions& options, CommandContext& context) {
  return WithRegister(context, options.reg, [&](Register& reg) {
    std::string out;
    reg.Transaction(false, [&] {
      out.clear();
      const std::optional<MachineRecord> machine = reg.Machine(options.machine);
      if (!machine)
        throw RegisterRefusal(RegisterRefusal::kNoSuchMachine,
                              "there is no machine " + std::to_string(options.machine) + " in the register");
      if (options.reg.json) {
        std::string head = MachineJson(*machine);
        head.pop_back();
        out = head + ",\"history\":[";
      } else {
        AppendMachine(&out, "", *machine);
      }
      bool first = true;
      for (const HistoryStep& step : reg.History(options.machine)) {
        if (options.reg.json) {
          out += first ? "" : ",";
          if (step.request)
            out += RequestJson(*step.request) + ",\"changed\":" +
                   (step.hasPrevious ? ComparisonJson(step.changes, true) : "null") + "}";
          else
            out += LicenceJson(*step.licence);
        } else if (step.request) {
          AppendRequestText(&out, *step.request);
          if (step.hasPrevious) AppendComparison(&out, step.changes, true);
        } else {
          AppendLicence(&out, "", *step.licence);
        }
        first = false;
      }
      if (options.reg.json) out += "]}\n";
    });
    return context.Finish(out);
  }, RegisterUse::kLookUp);
}

}  // namespace

void DeclareRegisterHistory(CommandDeclaration& command) {
  command.Summary("every request and licence of one machine, oldest first");
  auto options = std::make_shared<HistoryOptions>();
  command.Describe(
      "Prints the machine's line, then its requests and licences oldest first,\n"
      "each with its UTC time: a request with its outcome when it arrived and the\n"
      "identity facts that changed since the machine's previous request; a\n"
      "licence with its serial, seat and product.");
  DeclareRegisterOptions(command, &options->reg);
  command.Operand("MACHINE", &options->machineText, "the machine's ID (as add and find name it)");
  command.Check([options] {
    const std::string& text = options->machineText;
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
      return std::string("MACHINE is a machine's ID (digits), not '") + EscapeText(text, EscapeAs::kMessage) + "'";
    options->machine = std::stoll(text);
    return std::string();
  });
  command.ExitCodes({kExitRegister, kExitRegisterRecord});
  command.Example("tallyvar register history 1");
  command.Runs([options](CommandContext& context) { return History(*options, context); });
}
