// tallyvar licence: the vendor's signed node-locked licences, as nested
// subcommands (cli/licence_commands.h).
#include "cli/licence_commands.h"
#include "cli/subcommand.h"

void DeclareLicence(CommandDeclaration& command) {
  command.Summary("make keys, issue, verify and show signed node-locked licences");
  command.Describe(
      "A vendor makes a key pair once (keygen), issues a licence from a customer's\n"
      "fingerprint (issue), and the customer's machine checks it offline with the\n"
      "public key (verify). show prints a licence's terms for support staff.\n"
      "The format is described in docs/licence-format.md.");
  CommandDeclaration keygen = command.Nested("keygen", "make an Ed25519 key pair for signing licences");
  DeclareLicenceKeygen(keygen);
  CommandDeclaration issue = command.Nested("issue", "sign a licence for the machine of a fingerprint");
  DeclareLicenceIssue(issue);
  CommandDeclaration verify = command.Nested("verify", "check a licence on this machine");
  DeclareLicenceVerify(verify);
  CommandDeclaration show = command.Nested("show", "print a licence's terms");
  DeclareLicenceShow(show);
}
