// The subcommand table: every subcommand of tallyvar, one row each, in the
// order the overview lists them. A nested subcommand is a row like any other,
// named as typed ("licence verify"), after its parent's row.
//
// Adding a subcommand: its file (NAME_command.cpp, or PARENT_NAME.cpp for a
// nested one) with its Declare function, its row here, its test, and its
// lines in the README.
#include "cli/subcommand.h"

void DeclareSeal(CommandDeclaration& command);
void DeclareRead(CommandDeclaration& command);
void DeclareDiff(CommandDeclaration& command);
void DeclareValidate(CommandDeclaration& command);
void DeclareMatch(CommandDeclaration& command);
void DeclareLicence(CommandDeclaration& command);
void DeclareLicenceKeygen(CommandDeclaration& command);
void DeclareLicenceIssue(CommandDeclaration& command);
void DeclareLicenceVerify(CommandDeclaration& command);
void DeclareLicenceShow(CommandDeclaration& command);
void DeclareLicenceRevoke(CommandDeclaration& command);
void DeclareRegister(CommandDeclaration& command);
#ifndef _WIN32
void DeclareRegisterAdd(CommandDeclaration& command);
void DeclareRegisterFind(CommandDeclaration& command);
void DeclareRegisterHistory(CommandDeclaration& command);
void DeclareRegisterList(CommandDeclaration& command);
void DeclareRegisterRevoke(CommandDeclaration& command);
void DeclareRegisterRevocations(CommandDeclaration& command);
void DeclareRegisterIssue(CommandDeclaration& command);
void DeclareRegisterEntitle(CommandDeclaration& command);
void DeclareRegisterEntitlements(CommandDeclaration& command);
void DeclareRegisterServe(CommandDeclaration& command);
void DeclareRegisterToken(CommandDeclaration& command);
void DeclareRegisterTokenAdd(CommandDeclaration& command);
void DeclareRegisterTokenList(CommandDeclaration& command);
void DeclareRegisterTokenRevoke(CommandDeclaration& command);
void DeclareRegisterAudit(CommandDeclaration& command);
#endif
#ifdef _WIN32
void DeclareActivate(CommandDeclaration& command);
void DeclareAdapters(CommandDeclaration& command);
void DeclareCollect(CommandDeclaration& command);
void DeclareIpconfig(CommandDeclaration& command);
void DeclareWatch(CommandDeclaration& command);
#endif

const std::vector<Subcommand>& Subcommands() {
  static const std::vector<Subcommand> table = {
      {"seal", DeclareSeal},
      {"read", DeclareRead},
      {"diff", DeclareDiff},
      {"validate", DeclareValidate},
      {"match", DeclareMatch},
      {"licence", DeclareLicence},
      {"licence keygen", DeclareLicenceKeygen},
      {"licence issue", DeclareLicenceIssue},
      {"licence verify", DeclareLicenceVerify},
      {"licence show", DeclareLicenceShow},
      {"licence revoke", DeclareLicenceRevoke},
  // The vendor's register: the Linux build's; elsewhere its row says so.
      {"register", DeclareRegister},
#ifndef _WIN32
      {"register add", DeclareRegisterAdd},
      {"register find", DeclareRegisterFind},
      {"register history", DeclareRegisterHistory},
      {"register list", DeclareRegisterList},
      {"register revoke", DeclareRegisterRevoke},
      {"register revocations", DeclareRegisterRevocations},
      {"register issue", DeclareRegisterIssue},
      {"register entitle", DeclareRegisterEntitle},
      {"register entitlements", DeclareRegisterEntitlements},
      {"register serve", DeclareRegisterServe},
      {"register token", DeclareRegisterToken},
      {"register token add", DeclareRegisterTokenAdd},
      {"register token list", DeclareRegisterTokenList},
      {"register token revoke", DeclareRegisterTokenRevoke},
      {"register audit", DeclareRegisterAudit},
#endif
  // The subcommands that read or change the host. Elsewhere their rows stay,
  // without a declaration, so that they answer "Windows build only".
#ifdef _WIN32
      {"adapters", DeclareAdapters},
      {"collect", DeclareCollect},
      {"activate", DeclareActivate},
      {"ipconfig", DeclareIpconfig},
      {"watch", DeclareWatch},
#else
      {"adapters", nullptr},
      {"collect", nullptr},
      {"activate", nullptr},
      {"ipconfig", nullptr},
      {"watch", nullptr},
#endif
  };
  return table;
}
