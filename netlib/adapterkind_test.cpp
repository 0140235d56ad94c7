#include "netlib/adapterkind.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Case {
  std::vector<unsigned char> address;
  const char* description;
  bool hasPci;
  bool isVirtual;
  const char* reason;
  const char* hints;
};

std::string Show(const Case& c) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char b : c.address) text += std::string(text.empty() ? "" : ":") + kHex[b >> 4] + kHex[b & 15];
  return "[" + text + "] \"" + (c.description != nullptr ? c.description : "(null)") + "\"" +
         (c.hasPci ? " pci" : " no pci");
}

void Expect(const Case& c) {
  const KAdapterKind kind =
      ClassifyAdapter(c.address.empty() ? nullptr : c.address.data(), static_cast<unsigned>(c.address.size()),
                      c.description, c.hasPci);
  EXPECT_EQ(kind.isVirtual, c.isVirtual) << Show(c);
  EXPECT_EQ(kind.reason, c.reason) << Show(c);
  EXPECT_EQ(kind.hints, c.hints) << Show(c);
}

const char kLocal[] = "locally administered address";
const char kNoPci[] = "no PCI location";
const char kBoth[] = "locally administered address; no PCI location";

TEST(ClassifyAdapter, AHypervisorsOrContainersPrefixMakesAnAdapterVirtual) {
  const Case cases[] = {
      {{0x00, 0x50, 0x56, 0xC0, 0x00, 0x08}, "", true, true, "VMware address prefix 00:50:56", ""},
      {{0x00, 0x0C, 0x29, 0x01, 0x02, 0x03}, "", true, true, "VMware address prefix 00:0C:29", ""},
      {{0x00, 0x05, 0x69, 0x01, 0x02, 0x03}, "", true, true, "VMware address prefix 00:05:69", ""},
      {{0x00, 0x15, 0x5D, 0x01, 0x02, 0x03}, "", true, true, "Hyper-V address prefix 00:15:5D", ""},
      {{0x08, 0x00, 0x27, 0x01, 0x02, 0x03}, "", true, true, "VirtualBox address prefix 08:00:27", ""},
      {{0x00, 0x16, 0x3E, 0x01, 0x02, 0x03}, "", true, true, "Xen address prefix 00:16:3E", ""},
      {{0x52, 0x54, 0x00, 0x12, 0x34, 0x56}, "", true, true, "QEMU/KVM address prefix 52:54:00", kLocal},
      {{0x00, 0x1C, 0x42, 0x01, 0x02, 0x03}, "", true, true, "Parallels address prefix 00:1C:42", ""},
      {{0x02, 0x42, 0xAC, 0x11, 0x00, 0x02}, "", false, true, "Docker address prefix 02:42", kBoth},
      // The prefix wins over a description that would say the same.
      {{0x00, 0x50, 0x56, 0xC0, 0x00, 0x01}, "VMware Virtual Ethernet Adapter for VMnet1", true, true,
       "VMware address prefix 00:50:56", ""},
      // Neighbours of a prefix, and an address too short to hold one.
      {{0x00, 0x50, 0x57, 0x01, 0x02, 0x03}, "", true, false, "", ""},
      {{0x01, 0x50, 0x56, 0x01, 0x02, 0x03}, "", true, false, "", ""},
      {{0x02, 0x43, 0xAC, 0x11, 0x00, 0x02}, "", true, false, "", kLocal},
      {{0x52, 0x54, 0x01, 0x12, 0x34, 0x56}, "", true, false, "", kLocal},
      {{0x00, 0x50}, "", true, false, "", ""},
      {{0x02}, "", true, false, "", kLocal},
  };
  for (const Case& c : cases) Expect(c);
}

TEST(ClassifyAdapter, ADescriptionNamingATunnelVpnOrVirtualSwitchMakesItVirtual) {
  const unsigned char kIntel[] = {0x3C, 0x52, 0x82, 0x01, 0x02, 0x03};
  const std::vector<unsigned char> intel(kIntel, kIntel + 6);
  const Case cases[] = {
      {intel, "Teredo Tunneling Pseudo-Interface", true, true, "the description names a tunnel (\"tunnel\")", ""},
      {intel, "TAP-Windows Adapter V9", true, true, "the description names a tunnel (\"tap-windows\")", ""},
      {intel, "Wintun Userspace Tunnel", true, true, "the description names a tunnel (\"tunnel\")", ""},
      {intel, "WireGuard adapter", true, true, "the description names a VPN (\"wireguard\")", ""},
      {intel, "Fortinet SSL VPN Virtual Ethernet Adapter", true, true, "the description names a VPN (\"vpn\")", ""},
      {intel, "vpn0", false, true, "the description names a VPN (\"vpn\")", kNoPci},
      {intel, "Hyper-V Virtual Ethernet Adapter", true, true,
       "the description names a virtual switch (\"virtual ethernet adapter\")", ""},
      {intel, "Hyper-V Virtual Switch Extension Adapter", true, true,
       "the description names a virtual switch (\"virtual switch\")", ""},
      {intel, "Open vSwitch port", true, true, "the description names a virtual switch (\"vswitch\")", ""},
      // Words that come close and name none of them.
      {intel, "Intel(R) Ethernet Connection (7) I219-LM", true, false, "", ""},
      {intel, "Realtek PCIe GbE Family Controller", false, false, "", kNoPci},
      {intel, "Intel(R) Wi-Fi 6 AX201 160MHz", true, false, "", ""},
      {intel, "Tun", true, false, "", ""},
      {intel, "V P N", true, false, "", ""},
      {intel, "", true, false, "", ""},
      {intel, nullptr, true, false, "", ""},
  };
  for (const Case& c : cases) Expect(c);
}

// A locally administered address and a missing PCI location are hints: on
// their own, together, or with no address at all, the adapter stays physical.
TEST(ClassifyAdapter, HintsAreReportedButNeverTheReason) {
  const Case cases[] = {
      {{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}, "Realtek USB GbE Family Controller", false, false, "", kBoth},
      {{0xA6, 0x33, 0x88, 0x8C, 0xCA, 0xE1}, "ifb0", false, false, "", kBoth},
      {{0xA6, 0x33, 0x88, 0x8C, 0xCA, 0xE1}, "ifb0", true, false, "", kLocal},
      {{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}, "", false, false, "", kNoPci},
      {{}, "", false, false, "", kNoPci},
      {{}, nullptr, true, false, "", ""},
  };
  for (const Case& c : cases) Expect(c);
}

}  // namespace
