// KWMINetworkAdapter: one run of the management query
// "SELECT * FROM Win32_NetworkAdapter" in root\cimv2, keeping per adapter the
// properties that tie a PCI device to a network interface (device instance
// path, adapter GUID, interface index) plus a few descriptive values.
//
// Life of one object, all on one thread: InitializeCom, Connect (runs the
// query and fills the records), GetRecordCount / GetRecord, Disconnect,
// UninitializeCom. The destructor disconnects and uninitialises whatever is
// still open. Nothing here throws.
//
// Every adapter the query yields is kept: the record table starts with room
// for kInitialRecords and grows when the host reports more.
#ifndef TALLYVAR_NETLIB_WMINETWORKADAPTER_H_
#define TALLYVAR_NETLIB_WMINETWORKADAPTER_H_

#include <windows.h>
#include <wbemcli.h>

#include <vector>

#include "win32/comowners.h"

// One query result row. Texts are 8-bit (system ANSI code page) and always
// terminated. A property that is missing, of an unaccepted type or fails its
// conversion leaves the default shown here.
struct KWMIAdapterRecord {
  unsigned long index = 0;            // "Index"
  unsigned long interfaceIndex = 0;   // "InterfaceIndex"
  unsigned long adapterType = 0xFFFF; // "AdapterTypeID", a 16-bit value
  unsigned long deviceNumber = 0;     // "DeviceID", a number in text form, 16-bit
  // "PNPDeviceID". An identifier that does not fit is left empty rather than
  // cut, so a cut path can never pass for another device's path.
  char pnpDeviceId[256] = {};
  // "Description": free text for people, cut to fit when longer.
  char description[1024] = {};
  // "MACAddress" and "GUID": identifiers, left empty when they do not fit.
  char macAddress[32] = {};
  char guid[256] = {};
};

class KWMINetworkAdapter {
 public:
  // Room reserved before the query runs; more records grow the table.
  static const unsigned kInitialRecords = 256;

  KWMINetworkAdapter();
  ~KWMINetworkAdapter();
  KWMINetworkAdapter(const KWMINetworkAdapter&) = delete;
  KWMINetworkAdapter& operator=(const KWMINetworkAdapter&) = delete;

  // Sets up COM for this thread (CoInitialize), then the process-wide
  // security (connect authentication, impersonation) unless the process has
  // already set it. True when COM is usable on this thread, also when the
  // thread was already in the multithreaded apartment. False when this object
  // already initialised COM, or COM cannot be initialised.
  bool InitializeCom();
  // Undoes a successful InitializeCom (CoUninitialize only when its
  // CoInitialize took a reference): true. Without one: false, nothing called.
  bool UninitializeCom();

  // Creates the locator, connects to root\cimv2, sets the proxy blanket and
  // runs the query. True when connected, whatever the query found (a failed
  // query leaves no records); true at once, without querying again, when
  // already connected. False when the locator cannot be created or the
  // namespace cannot be reached.
  bool Connect();
  // Releases the enumerator, services and locator. False when not connected.
  bool Disconnect();

  // Reads every object the enumerator yields, in order, into the records
  // (replacing earlier ones). The walk ends at the first fetch that yields no
  // object or fails. Connect uses it on the query's enumerator; it is open so
  // that any enumerator of adapter objects can be read the same way. A null
  // enumerator leaves no records. Returns the record count.
  unsigned ReadRecords(IEnumWbemClassObject* enumerator);

  unsigned GetRecordCount() const;
  // Copies record i into *out: true. An index at or past the count, or a null
  // out: false, *out untouched.
  bool GetRecord(unsigned i, KWMIAdapterRecord* out) const;

 private:
  void RunQuery();

  // In the order they are obtained; Disconnect releases them in reverse.
  ComRef<IWbemLocator> locator_;
  ComRef<IWbemServices> services_;
  ComRef<IEnumWbemClassObject> enumerator_;
  bool comInitialised_ = false;
  bool ownsComReference_ = false;  // our CoInitialize needs its CoUninitialize
  bool connected_ = false;
  std::vector<KWMIAdapterRecord> records_;
};

#endif  // TALLYVAR_NETLIB_WMINETWORKADAPTER_H_
