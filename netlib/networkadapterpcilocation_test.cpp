#include "netlib/networkadapterpcilocation.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <sddl.h>
#include <string.h>

#include <string>
#include <vector>

#include "netlib/wminetworkadapter.h"
#include "win32/registrykey.h"
#include "win32/testing/scratch_registry.h"
#include "win32/uniquehandle.h"

namespace {

const std::string kPci = "SYSTEM\\CurrentControlSet\\Enum\\PCI";

// One device instance key of the PCI tree. A null text leaves the value out.
struct Device {
  std::string device;
  std::string instance;
  const char* deviceClass;
  const char* location;
};

bool AddDevice(ScratchHklm* hklm, const Device& d) {
  const std::string path = kPci + "\\" + d.device + "\\" + d.instance;
  if (!hklm->CreateKey(path)) return false;
  if (d.deviceClass && !hklm->SetString(path, "Class", d.deviceClass)) return false;
  if (d.location && !hklm->SetString(path, "LocationInformation", d.location)) return false;
  return true;
}

std::string PathOf(const Device& d) { return "PCI\\" + d.device + "\\" + d.instance; }

std::vector<int> Numbers(KNetworkAdapterPCILocation* resolver) {
  std::vector<int> numbers;
  for (unsigned i = 0; i < resolver->GetCount(); ++i) numbers.push_back(resolver->GetLocation(i)->GetLocationNumber());
  return numbers;
}

// Location texts as the device tree holds them, and what each becomes.
TEST(PciLocation, LocationInformationGivesTextAndNumber) {
  struct Case {
    const char* information;
    const char* text;  // null: the device is not kept
    int number;
  };
  const Case cases[] = {
      {"PCI bus 3, device 0, function 0;(3,0,0)", "3,0,0", 30000},
      {"(0,25,0)", "0,25,0", 2500},
      {"@system32\\drivers\\pci.sys,#65536;PCI bus %1, device %2, function %3;(2,0,1)", "2,0,1", 20001},
      {"PCI bus 3, device 0, function 0", "PCI bus 3, device 0, function 0", 0},  // no ';': taken whole
      {"((255,31,7))", "255,31,7", 2553107},
      {"( 4, 2,1)", " 4, 2,1", 40201},  // blanks before a number are skipped
      {"(1,2,3);", "1,2,3", 10203},     // an empty last part does not count
      {"(12,x,3)", "12,x,3", 120003},
      {"()", nullptr, 0},
      {";", nullptr, 0},
      {"", nullptr, 0},
      // Numbers that leave the int range give no location instead of an
      // overflowed one.
      {"(1,2,3,4,5,6)", "1,2,3,4,5,6", -1},
      {"(99999999999,0,0)", "99999999999,0,0", -1},
      {"(214748,36,47)", "214748,36,47", 2147483647},
      {"(214748,36,48)", "214748,36,48", -1},
  };
  ScratchHklm hklm;
  ASSERT_TRUE(hklm.ok());
  std::vector<Device> devices;
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    devices.push_back({"VEN_8086&DEV_10D3", "case" + std::to_string(i), "Net", cases[i].information});
    ASSERT_TRUE(AddDevice(&hklm, devices.back()));
  }
  KNetworkAdapterPCILocation resolver;
  EXPECT_EQ(1, resolver.Scan(true));
  for (size_t i = 0; i < devices.size(); ++i) {
    KAdapterLoc* location = resolver.FindByPnpId(PathOf(devices[i]).c_str());
    const Case& c = cases[i];
    if (!c.text) {
      EXPECT_EQ(nullptr, location) << "\"" << c.information << "\"";
      continue;
    }
    ASSERT_NE(nullptr, location) << "\"" << c.information << "\"";
    EXPECT_STREQ(c.text, location->GetLocationText()) << "\"" << c.information << "\"";
    EXPECT_EQ(c.number, location->GetLocationNumber()) << "\"" << c.information << "\"";
    EXPECT_STREQ(PathOf(devices[i]).c_str(), location->GetPnpDeviceId());
  }
}

TEST(PciLocation, ScanOrdersByLocationNumber) {
  ScratchHklm hklm;
  ASSERT_TRUE(hklm.ok());
  ASSERT_TRUE(AddDevice(&hklm, {"VEN_1", "a", "Net", "(3,0,0)"}));
  ASSERT_TRUE(AddDevice(&hklm, {"VEN_2", "b", "Net", "(0,25,0)"}));
  ASSERT_TRUE(AddDevice(&hklm, {"VEN_3", "c", "Net", "(2,0,1)"}));
  KNetworkAdapterPCILocation resolver;
  ASSERT_EQ(1, resolver.Scan(false));
  EXPECT_EQ((std::vector<int>{2500, 20001, 30000}), Numbers(&resolver));
  EXPECT_EQ(nullptr, resolver.GetLocation(resolver.GetCount()));
}

// Only network devices with a readable location are kept; values that do not
// fit the reading buffer are skipped rather than cut or overrun.
TEST(PciLocation, KeepsOnlyNetworkDevicesWithAReadableLocation) {
  ScratchHklm hklm;
  ASSERT_TRUE(hklm.ok());
  const std::string longText(1500, '7');
  const std::string tooLong = "(4,0,0);" + longText;
  // 1023 characters and the terminator fill the 1024-byte buffer exactly;
  // one more does not fit.
  const std::string fills = std::string(1015, 'x') + ";(6,0,0)";
  const std::string overfills = std::string(1016, 'x') + ";(7,0,0)";
  const Device devices[] = {
      {"VEN_A", "net-lower", "net", "(1,0,0)"},
      {"VEN_A", "net-mixed", "nEt", "(1,0,1)"},
      {"VEN_B", "display", "Display", "(2,0,0)"},
      {"VEN_B", "no-class", nullptr, "(2,0,1)"},
      {"VEN_C", "no-location", "Net", nullptr},
      {"VEN_C", "class-too-long", longText.c_str(), "(3,0,0)"},
      {"VEN_D", "location-too-long", "Net", tooLong.c_str()},
      {"VEN_D", "location-fills-buffer", "Net", fills.c_str()},
      {"VEN_D", "location-overfills-buffer", "Net", overfills.c_str()},
  };
  for (const Device& d : devices) ASSERT_TRUE(AddDevice(&hklm, d)) << d.instance;
  // A device key without instances, and a text stored without terminator.
  ASSERT_TRUE(hklm.CreateKey(kPci + "\\VEN_E"));
  ASSERT_TRUE(hklm.CreateKey(kPci + "\\VEN_F\\unterminated"));
  ASSERT_TRUE(hklm.SetBinary(kPci + "\\VEN_F\\unterminated", "Class", "net", 3));
  ASSERT_TRUE(hklm.SetBinary(kPci + "\\VEN_F\\unterminated", "LocationInformation", "(5,1,2)", 7));

  KNetworkAdapterPCILocation resolver;
  ASSERT_EQ(1, resolver.Scan(true));
  std::vector<std::string> kept;
  for (unsigned i = 0; i < resolver.GetCount(); ++i) kept.push_back(resolver.GetLocation(i)->GetPnpDeviceId());
  EXPECT_EQ((std::vector<std::string>{"PCI\\VEN_A\\net-lower", "PCI\\VEN_A\\net-mixed", "PCI\\VEN_F\\unterminated",
                                      "PCI\\VEN_D\\location-fills-buffer"}),
            kept);
  EXPECT_EQ((std::vector<int>{10000, 10001, 50102, 60000}), Numbers(&resolver));
}

TEST(PciLocation, MissingTreeOrNoDevicesGiveZero) {
  ScratchHklm hklm;
  ASSERT_TRUE(hklm.ok());
  KNetworkAdapterPCILocation resolver;
  EXPECT_EQ(0, resolver.Scan(false));
  EXPECT_EQ(0u, resolver.GetCount());
  EXPECT_EQ(nullptr, resolver.GetLocation(0));
  ASSERT_TRUE(AddDevice(&hklm, {"VEN_1", "a", "Display", "(1,0,0)"}));
  EXPECT_EQ(0, resolver.Scan(false));
  EXPECT_EQ(0u, resolver.GetCount());
}

// The first scan's list serves later unforced scans; a forced one rebuilds.
TEST(PciLocation, UnforcedScanKeepsTheFirstList) {
  ScratchHklm hklm;
  ASSERT_TRUE(hklm.ok());
  ASSERT_TRUE(AddDevice(&hklm, {"VEN_1", "a", "Net", "(3,0,0)"}));
  KNetworkAdapterPCILocation resolver;
  ASSERT_EQ(1, resolver.Scan(false));
  ASSERT_TRUE(AddDevice(&hklm, {"VEN_2", "b", "Net", "(1,0,0)"}));
  EXPECT_EQ(1, resolver.Scan(false));
  EXPECT_EQ((std::vector<int>{30000}), Numbers(&resolver));
  EXPECT_EQ(1, resolver.Scan(true));
  EXPECT_EQ((std::vector<int>{10000, 30000}), Numbers(&resolver));
  // No network device left: a forced scan drops the old list.
  ASSERT_TRUE(hklm.SetString(kPci + "\\VEN_1\\a", "Class", "Display"));
  ASSERT_TRUE(hklm.DeleteValue(kPci + "\\VEN_2\\b", "Class"));
  EXPECT_EQ(0, resolver.Scan(true));
  EXPECT_EQ(0u, resolver.GetCount());
}

TEST(PciLocation, CompareIsUnsignedAndByDirection) {
  KAdapterLoc low, high, none;
  low.SetLocationText("0,25,0");
  high.SetLocationText("3,0,0");
  ASSERT_EQ(-1, none.GetLocationNumber());
  KNetworkAdapterPCILocation resolver;
  struct Case {
    KAdapterLoc* a;
    KAdapterLoc* b;
    int direction;
    bool expected;
  };
  const Case cases[] = {
      {&high, &low, 0, true},  {&low, &high, 0, false}, {&low, &low, 0, false},
      {&high, &low, 1, false}, {&low, &high, 1, true},  {&high, &low, 2, false},
      {&low, &high, -1, false},
      {&none, &high, 0, true},  // no location (-1) sorts after every location
      {&none, &high, 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, resolver.Compare(nullptr, c.a, c.b, c.direction, 0))
        << c.a->GetLocationNumber() << " vs " << c.b->GetLocationNumber() << " direction " << c.direction;
  }
}

TEST(PciLocation, FindByPnpIdIgnoresCase) {
  ScratchHklm hklm;
  ASSERT_TRUE(hklm.ok());
  ASSERT_TRUE(AddDevice(&hklm, {"VEN_8086&DEV_100E", "3&267a616a&1&18", "Net", "(0,3,0)"}));
  KNetworkAdapterPCILocation resolver;
  ASSERT_EQ(1, resolver.Scan(false));
  KAdapterLoc* location = resolver.FindByPnpId("pci\\ven_8086&dev_100e\\3&267A616A&1&18");
  ASSERT_NE(nullptr, location);
  EXPECT_EQ(300, location->GetLocationNumber());
  EXPECT_EQ(nullptr, resolver.FindByPnpId(nullptr));
  EXPECT_EQ(nullptr, resolver.FindByPnpId(""));
  EXPECT_EQ(nullptr, resolver.FindByPnpId("PCI\\VEN_8086&DEV_100E"));
}

// Ties a scanned device to its interface through the real management
// service: a device at the instance path the service reports takes the GUID
// and interface index of the last record naming that path; a device the
// service does not know keeps none.
TEST(PciLocation, ScanAttachesManagementData) {
  KWMINetworkAdapter query;
  ASSERT_TRUE(query.InitializeCom());
  ASSERT_TRUE(query.Connect());
  ASSERT_GT(query.GetRecordCount(), 0u);
  KWMIAdapterRecord first;
  ASSERT_TRUE(query.GetRecord(0, &first));
  ASSERT_EQ(0, strncmp(first.pnpDeviceId, "PCI\\", 4)) << first.pnpDeviceId;
  KWMIAdapterRecord expected = first;
  for (unsigned i = 0; i < query.GetRecordCount(); ++i) {
    KWMIAdapterRecord record;
    ASSERT_TRUE(query.GetRecord(i, &record));
    if (lstrcmpiA(record.pnpDeviceId, first.pnpDeviceId) == 0) expected = record;
  }
  const std::string reported = first.pnpDeviceId + 4;  // device\instance
  const size_t slash = reported.find('\\');
  ASSERT_NE(std::string::npos, slash) << reported;

  ScratchHklm hklm;
  ASSERT_TRUE(hklm.ok());
  ASSERT_TRUE(AddDevice(&hklm, {reported.substr(0, slash), reported.substr(slash + 1), "Net", "(2,0,0)"}));
  ASSERT_TRUE(AddDevice(&hklm, {"VEN_FFFF&DEV_0000", "unknown", "Net", "(1,0,0)"}));
  KNetworkAdapterPCILocation resolver;
  ASSERT_EQ(1, resolver.Scan(true));
  ASSERT_EQ(2u, resolver.GetCount());

  KAdapterLoc* unknown = resolver.GetLocation(0);
  EXPECT_STREQ("PCI\\VEN_FFFF&DEV_0000\\unknown", unknown->GetPnpDeviceId());
  EXPECT_STREQ("", unknown->GetGuid());
  EXPECT_EQ(0u, unknown->GetInterfaceIndex());

  KAdapterLoc* known = resolver.GetLocation(1);
  EXPECT_STREQ(expected.guid, known->GetGuid());
  EXPECT_EQ(expected.interfaceIndex, known->GetInterfaceIndex());
  EXPECT_NE(0u, known->GetInterfaceIndex());
}

// Gives the keys at `paths` (below HKLM) the security descriptor `sddl`;
// false when any cannot be changed.
bool SecureKeys(const std::vector<std::string>& paths, const char* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor, nullptr)) return false;
  const LocalMemory owner(descriptor);
  bool ok = true;
  for (const std::string& path : paths) {
    KRegistryKey key;
    ok = ok && key.Open(HKEY_LOCAL_MACHINE, path.c_str(), WRITE_DAC) == ERROR_SUCCESS;
    ok = ok && RegSetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, descriptor) == ERROR_SUCCESS;
  }
  return ok;
}

// The device tree is only read: a tree that grants nothing but read access,
// as a standard user's is, is walked in full.
TEST(PciLocation, ScansATreeThatGrantsOnlyReading) {
  ScratchHklm hklm;
  ASSERT_TRUE(hklm.ok());
  ASSERT_TRUE(AddDevice(&hklm, {"VEN_1", "a", "Net", "(3,0,0)"}));
  const std::vector<std::string> keys = {kPci, kPci + "\\VEN_1", kPci + "\\VEN_1\\a"};
  // Full access comes back before the scratch tree is deleted, on every path.
  struct Restore {
    const std::vector<std::string>& keys;
    ~Restore() { EXPECT_TRUE(SecureKeys(keys, "D:P(A;;KA;;;WD)")); }
  } restore{keys};
  ASSERT_TRUE(SecureKeys(keys, "D:P(A;;KR;;;WD)"));
  KRegistryKey writable;
  const LONG denied = writable.Open(HKEY_LOCAL_MACHINE, keys[2].c_str(), KEY_QUERY_VALUE | KEY_SET_VALUE);
  EXPECT_EQ(ERROR_ACCESS_DENIED, denied) << "the registry must refuse write access here";

  KNetworkAdapterPCILocation resolver;
  EXPECT_EQ(1, resolver.Scan(true));
  EXPECT_EQ((std::vector<int>{30000}), Numbers(&resolver));
}

TEST(PciLocation, OneInstanceServesTheProcess) {
  EXPECT_EQ(&KNetworkAdapterPCILocation::Instance(), &KNetworkAdapterPCILocation::Instance());
}

}  // namespace
