// KNetworkAdapterPCILocation: the network devices on the host's PCI buses,
// found in the registry's device tree, "SYSTEM\CurrentControlSet\Enum\PCI"
// below HKLM (read only), each given a location number packed from its bus,
// device and function, held in ascending location number and tied to a
// network interface through the management query (device instance path to
// adapter GUID and interface index).
//
// One instance serves the process: Instance(). The first Scan fills it and
// later scans without force reuse it, so the devices present at the first
// scan serve the whole process. It takes no lock; use it from one thread at a
// time. Separate instances (as in tests) are independent of it.
#ifndef TALLYVAR_NETLIB_NETWORKADAPTERPCILOCATION_H_
#define TALLYVAR_NETLIB_NETWORKADAPTERPCILOCATION_H_

#include "foundation/kidoublelist.h"
#include "foundation/kstring.h"

// One network device on a PCI bus.
class KAdapterLoc final {
 public:
  KAdapterLoc();
  ~KAdapterLoc();
  KAdapterLoc(const KAdapterLoc&) = delete;
  KAdapterLoc& operator=(const KAdapterLoc&) = delete;

  // Adapter GUID text from the management query; empty when no record
  // matched this device.
  virtual const char* GetGuid();
  // Bus, device and function as comma-separated numbers, e.g. "3,0,0".
  virtual const char* GetLocationText();
  // Each comma-separated part of the location text taken as a decimal number
  // and folded in as number * 100 + part: "3,0,0" gives 30000. -1 until a
  // location text was set.
  virtual int GetLocationNumber();
  // "PCI\" + device key name + "\" + instance key name.
  virtual const char* GetPnpDeviceId();
  // Interface index from the management query; 0 when no record matched.
  virtual unsigned long GetInterfaceIndex();

  void SetGuid(const char* guid);
  // Stores the text and computes the location number from it.
  void SetLocationText(const char* text);
  void SetPnpDeviceId(const char* path);
  void SetInterfaceIndex(unsigned long index);

 private:
  KString guid_;
  KString locationText_;
  int locationNumber_ = -1;
  KString pnpDeviceId_;
  unsigned long interfaceIndex_ = 0;
};

class KNetworkAdapterPCILocation : public IListCompare<KAdapterLoc> {
 public:
  // The one process-wide resolver, built on first use and destroyed at exit.
  static KNetworkAdapterPCILocation& Instance();

  KNetworkAdapterPCILocation();
  ~KNetworkAdapterPCILocation() override;
  KNetworkAdapterPCILocation(const KNetworkAdapterPCILocation&) = delete;
  KNetworkAdapterPCILocation& operator=(const KNetworkAdapterPCILocation&) = delete;

  // Orders by location number, compared unsigned. Direction 0: true when a's
  // number is greater than b's (the list's sort then yields ascending
  // numbers); direction 1: true when smaller; other directions: false.
  bool Compare(KIDoubleList<KAdapterLoc>* list, KAdapterLoc* a, KAdapterLoc* b, int direction,
               int param) override;

  // With locations held and force false: 1 at once, nothing rescanned.
  // Otherwise destroys every location, reads the PCI device tree, sorts,
  // attaches the management data, and returns 1 when at least one location
  // was found, else 0 (also when the device tree cannot be opened).
  virtual int Scan(bool force);
  virtual unsigned GetCount();
  // Location i, or null for i >= GetCount(). Moves the list's cursor.
  virtual KAdapterLoc* GetLocation(unsigned i);

  // Destroys every location.
  void Clear();
  // Ascending location number.
  void SortLocations();
  // First location whose device instance path equals text ignoring case;
  // null for a null text or no match.
  KAdapterLoc* FindByPnpId(const char* text);
  // Runs the management query and copies each matching record's GUID and
  // interface index onto its location. A failed query changes nothing.
  void AttachManagementData();

 private:
  void ReadDeviceTree();

  KIDoubleList<KAdapterLoc> locations_;
};

#endif  // TALLYVAR_NETLIB_NETWORKADAPTERPCILOCATION_H_
