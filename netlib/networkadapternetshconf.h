// KNetworkAdapterNetshConf: the adapter configuration back-end that applies
// by running netsh command lines for the adapter's connection. Reading, the
// lists and the fields are KNetworkAdapterConf's (the registry's view).
//
// Each command runs hidden, as a child process of the system folder's
// netsh.exe (never a netsh found through the search path), and is judged by
// its output: nothing, or one carriage return, is success. Applying runs the
// commands in order and stops at the first failure; nothing is undone.
//
// Every text placed in a command line is checked first, so none can add or
// change a netsh argument: each address, mask, gateway and DNS token must be
// a well-formed dotted quad (KIPAddrValidator::IsWellFormed) and the
// connection name may hold neither '"' nor a control character, nor end in
// a backslash (the command-line reader would take the backslash and the
// closing quote for an escaped quote). A configuration that fails the check
// runs nothing and Apply returns 0.
//
// netsh sets one gateway with each address, so Apply pairs the lists by
// position and drops what has no partner; Refusal says when that would
// happen, so that a caller can refuse the configuration instead.
#ifndef TALLYVAR_NETLIB_NETWORKADAPTERNETSHCONF_H_
#define TALLYVAR_NETLIB_NETWORKADAPTERNETSHCONF_H_

#include <vector>

#include "foundation/kstring.h"
#include "netlib/networkadapterconf.h"

// Apply: 0 for an empty adapter name, a missing or refused connection name,
// a refused token, an empty address or mask list in static mode, or the
// first command whose output is not success; 1 otherwise.
class INetworkAdapterNetshConf : public virtual INetworkAdapterConf {
 protected:
  ~INetworkAdapterNetshConf() = default;
};

class KNetworkAdapterNetshConf : public KNetworkAdapterConf, public virtual INetworkAdapterNetshConf {
 public:
  // How long one command is waited for before its output so far is judged;
  // a command still running then is left running.
  static constexpr unsigned kCommandWaitMs = 5000;

  explicit KNetworkAdapterNetshConf(const KString& adapterName);
  ~KNetworkAdapterNetshConf() override;

  // Runs one command line and returns in `out` what it wrote to its
  // standard output and error within kCommandWaitMs, without its final
  // character (normally the line feed ending the output), up to the first
  // NUL. Empty when nothing could be captured, also when it could not start.
  virtual KString& RunCommand(const KString& commandLine, KString& out);
  // True for an empty output and for a single carriage return.
  virtual bool IsCommandOutputOk(const KString& output);
  // The connection name of the adapter ("Name" under the network connections
  // key), or empty when the name, the key or the value is missing.
  virtual KString& GetConnectionName(KString& out);
  // The output of "netsh interface ip show config" for the connection;
  // empty when the connection name is missing or refused.
  virtual KString& ShowConfig(KString& out);
  // Entry `position` of the address list, paired by position with the mask
  // and gateway lists: 1 with the three tokens (gateway empty when the
  // gateway list is shorter); 0, nothing written, when the address or the
  // mask list has no token there.
  virtual int GetAddressEntry(unsigned position, KString& address, KString& mask, KString& gateway);
  // Token `position` of the DNS list: 1 with it, else 0 and nothing written.
  virtual int GetDnsEntry(unsigned position, KString& server);

  // Why Apply would run nothing for this configuration or leave part of it
  // out, in one line of English; null when it applies whole. The parts left
  // out are a gateway beyond the addresses and an address or mask without
  // its partner (static mode).
  virtual const char* Refusal();

  // The command lines Apply runs, in order, built without running anything:
  // 1 with the lines (none when the address list yields no usable entry);
  // 0, *commands empty, when Apply would return 0 before running anything.
  virtual int BuildCommands(std::vector<KString>* commands);
  int Apply() override;

 private:
  // True when every text that goes into a static configuration's commands
  // is a well-formed dotted quad.
  bool TokensAreSafe();
};

#endif  // TALLYVAR_NETLIB_NETWORKADAPTERNETSHCONF_H_
