// Physical or virtual: what an adapter's hardware address and description
// say of the device behind it. A virtual adapter (a hypervisor's, a
// container's, a VPN's or tunnel's, a virtual switch's) comes and goes with
// the software that made it, so a fingerprint that takes its MAC may change
// when that software is removed.
//
// An adapter is virtual when one rule of one table names it:
//   - its address starts with a prefix that a hypervisor or container
//     engine assigns to the adapters it makes (VMware, Hyper-V, VirtualBox,
//     Xen, QEMU/KVM, Parallels, Docker);
//   - its description names a tunnel, a VPN or a virtual switch (compared
//     without regard to case).
// Two signs are hints only, reported but never the reason on their own: a
// locally administered address (bit 1 of the first byte; random and
// user-set addresses have it too, and so do many physical devices' second
// functions) and no PCI location (USB and other buses have none, and Wine
// reports none for any adapter).
//
// Portable: needs nothing of the platform, so it builds and is tested in the
// native flavour as well.
#ifndef TALLYVAR_NETLIB_ADAPTERKIND_H_
#define TALLYVAR_NETLIB_ADAPTERKIND_H_

#include <string>

struct KAdapterKind {
  bool isVirtual = false;
  // Virtual: the rule that says so, in our own words ("QEMU/KVM address
  // prefix 52:54:00", "the description names a VPN (\"vpn\")"); "" when
  // physical. Never quotes the description itself.
  std::string reason;
  // The hints that hold, "; "-separated ("locally administered address;
  // no PCI location"); "" when none does.
  std::string hints;
};

// address: the adapter's `length` meaningful hardware-address bytes (null
// for none); description: the platform's text (null for none), read up to
// its first NUL.
KAdapterKind ClassifyAdapter(const unsigned char* address, unsigned length, const char* description,
                             bool hasPciLocation);

#endif  // TALLYVAR_NETLIB_ADAPTERKIND_H_
