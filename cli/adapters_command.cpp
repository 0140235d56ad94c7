// tallyvar adapters: the host's network adapters as the fingerprint sees
// them, for support staff who need to know which hardware address a
// fingerprint holds and why. The adapters are listed as the adapter manager
// holds them after a refresh and the sort by interface index, one block per
// adapter, and the block of the adapter whose hardware address the
// fingerprint takes is marked, by the rule gathering itself uses
// (collector/fingerprintmac.h). Every other block says why it was passed
// over. Each block also says whether the adapter is physical or virtual,
// and why (netlib/adapterkind.h), with the hints that are no reason on their
// own; when the fingerprint's adapter is virtual, a warning on the error
// stream says that the fingerprint may change when that adapter goes.
//
// A host that reports no adapters at all (one with only loopback) is listed
// as such, with exit 0.
#include <windows.h>

#include <cstdio>
#include <string>

#include "cli/lineescape.h"
#include "cli/subcommand.h"
#include "collector/fingerprintmac.h"

namespace {

// Why the adapter at `position` does or does not give the fingerprint's MAC.
const char* Verdict(INetworkAdapter* adapter, int position, int chosen) {
  if (position == chosen) return "FINGERPRINT MAC (first Ethernet adapter with a non-zero hardware address)";
  switch (JudgeMacAdapter(adapter)) {
    case KMacVerdict::kNotEthernet:
      return "passed over: not Ethernet";
    case KMacVerdict::kNoAddressText:
      return "passed over: no hardware address";
    case KMacVerdict::kAllZero:
      return "passed over: hardware address all zero";
    case KMacVerdict::kQualifies:
      break;
  }
  return "passed over: an Ethernet adapter with a lower index comes first";
}

void PrintList(const char* label, unsigned count, const char* (INetworkAdapter::*get)(unsigned),
               INetworkAdapter* adapter) {
  if (count == 0) {
    std::printf("  %-12s (none)\n", label);
    return;
  }
  for (unsigned i = 0; i < count; ++i) std::printf("  %-12s %s\n", i == 0 ? label : "", (adapter->*get)(i));
}

void PrintAdapter(INetworkAdapter* adapter, unsigned position, int chosen) {
  const unsigned type = adapter->GetType();
  std::printf("%s Adapter %u: index %u, type %u (%s)\n", static_cast<int>(position) == chosen ? "*" : " ",
              position, adapter->GetIndex(), type, adapter->GetTypeName(type));
  std::printf("  %-12s %s\n", "fingerprint:", Verdict(adapter, static_cast<int>(position), chosen));
  if (static_cast<int>(position) == chosen) {
    char mac[3 * KNetworkAdapter::kHardwareAddressSize];
    FingerprintMacText(adapter, mac, sizeof mac);
    std::printf("  %-12s %s\n", "macaddress:", mac);
  }
  const KAdapterKind kind = ClassifyManagedAdapter(adapter);
  std::printf("  %-12s %s%s\n", "kind:", kind.isVirtual ? "virtual: " : "physical", kind.reason.c_str());
  std::printf("  %-12s %s\n", "hints:", kind.hints.empty() ? "(none)" : kind.hints.c_str());
  // The description and name are the system's texts, which whoever names an
  // interface chooses: escaped, so that none can pass for a line of ours.
  std::printf("  %-12s %s\n", "description:", EscapeText(adapter->GetDescription(), EscapeAs::kValue).c_str());
  std::printf("  %-12s %s\n", "name:", EscapeText(adapter->GetName(), EscapeAs::kValue).c_str());
  const char* hardware = adapter->GetHardwareAddressText();
  std::printf("  %-12s %s\n", "hardware:", *hardware ? hardware : "(none)");
  const unsigned addresses = adapter->GetIPAddressCount();
  if (addresses == 0) std::printf("  %-12s (none)\n", "address:");
  for (unsigned i = 0; i < addresses; ++i) {
    std::printf("  %-12s %s mask %s broadcast %s\n", i == 0 ? "address:" : "", adapter->GetIPAddressText(i),
                adapter->GetIPMaskText(i), adapter->GetIPBroadcastText(i));
  }
  PrintList("gateway:", adapter->GetGatewayCount(), &INetworkAdapter::GetGateway, adapter);
  PrintList("dns:", adapter->GetDNSServerCount(), &INetworkAdapter::GetDNSServer, adapter);
  if (adapter->IsDHCPEnabled())
    std::printf("  %-12s on, server %s\n", "dhcp:", *adapter->GetDHCPServer() ? adapter->GetDHCPServer() : "(none)");
  else
    std::printf("  %-12s off\n", "dhcp:");
  // Only the manager's own adapters are listed, so the PCI location is there.
  const int location = static_cast<KNetworkAdapter*>(adapter)->GetPciLocation();
  if (location < 0)
    std::printf("  %-12s (none)\n", "pci:");
  else
    std::printf("  %-12s %d\n", "pci:", location);
}

int ListAdapters(CommandContext& context) {
  KNetworkAdapterManager manager;
  if (!RefreshInMacOrder(manager) && manager.GetTableError() != ERROR_NO_DATA)
    return context.Fail(kExitGatherFailed, "the adapter table could not be read");
  const int chosen = FingerprintMacPosition(manager);
  if (manager.GetCount() == 0)
    std::printf("The host reports no network adapters.\n");
  else
    std::printf("%u adapters, in interface-index order.\n", manager.GetCount());
  for (unsigned i = 0; i < manager.GetCount(); ++i) {
    std::printf("\n");
    PrintAdapter(manager.GetAdapter(i), i, chosen);
  }
  if (chosen < 0)
    std::printf("\nNo adapter qualifies: the fingerprint's macaddress fact fails (\"n/a\" when lenient).\n");
  std::fflush(stdout);
  const std::string warning = VirtualMacWarning(manager, chosen);
  if (!warning.empty()) context.Warn(warning);
  return 0;
}

}  // namespace

void DeclareAdapters(CommandDeclaration& command) {
  command.Summary("list the host's network adapters");
  command.Describe(
      "Lists the network adapters in interface-index order, as the fingerprint\n"
      "reads them, and marks the one whose hardware address it takes: the first\n"
      "Ethernet adapter (type 6) with a non-zero hardware address. Each adapter\n"
      "is marked physical or virtual, with the reason: a hypervisor's or\n"
      "container's address prefix (VMware, Hyper-V, VirtualBox, Xen, QEMU/KVM,\n"
      "Parallels, Docker), or a description that names a tunnel, a VPN or a\n"
      "virtual switch. A locally administered address and a missing PCI\n"
      "location are listed as hints, never as the reason on their own. When\n"
      "the fingerprint's adapter is virtual, a warning says that the\n"
      "fingerprint may change when that adapter goes.\n");
  command.ExitCodes({kExitGatherFailed});
  command.Example("tallyvar adapters");
  command.Runs(ListAdapters);
}
