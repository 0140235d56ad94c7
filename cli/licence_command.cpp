// tallyvar licence: the vendor's signed node-locked licences, as nested
// subcommands (cli/licence_commands.h), each a row of the subcommand table.
#include "cli/subcommand.h"

void DeclareLicence(CommandDeclaration& command) {
  command.Summary("make keys, issue, verify, show and revoke signed node-locked licences");
  command.Describe(
      "A vendor makes a key pair once (keygen), issues a licence from a customer's\n"
      "fingerprint (issue), and the customer's machine checks it offline with the\n"
      "public keys (verify). show prints a licence's terms for support staff;\n"
      "revoke signs a list of withdrawn licences that verify --revoked refuses.\n"
      "The format is described in docs/licence-format.md.");
  command.Example("tallyvar licence keygen vendor");
  command.Example("tallyvar licence issue --key vendor.key --product Reports --days 365 -o licence.txt request.txt");
}
