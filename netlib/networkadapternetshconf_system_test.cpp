// The netsh back-end as the product links it: the program it runs is the
// system folder's netsh.exe.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "netlib/netshprogram.h"
#include "netlib/networkadapternetshconf.h"
#include "netlib/testing/netlib_test_support.h"
#include "netlib/testing/stand_in.h"
#include "win32/testing/scratch_registry.h"

namespace {

const char kName[] = "{6A1C2E10-0000-4000-8000-0000000000C3}";

std::string ConnectionKey(const std::string& adapter) {
  return "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\" + adapter +
         "\\Connection";
}

std::string SystemFolder() {
  char folder[MAX_PATH];
  const UINT length = GetSystemDirectoryA(folder, sizeof folder);
  return std::string(folder, length);
}

class NetshSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(hklm_.ok());
    ASSERT_TRUE(hklm_.SetString(ConnectionKey(kName), "Name", "Local Area Connection"));
  }
  ScratchHklm hklm_;
};

TEST(NetshProgram, IsTheSystemFoldersNetsh) {
  KString path("junk");
  GetNetshProgram(path);
  EXPECT_EQ(SystemFolder() + "\\netsh.exe", path.CStr());
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(path.CStr()));
}

// The platform's own netsh runs and prints nothing here, which is success.
TEST_F(NetshSystem, RunsThePlatformsNetsh) {
  KNetworkAdapterNetshConf conf{kName};
  conf.SetDhcp(1);
  EXPECT_EQ(1, conf.Apply());
  KString output("junk");
  EXPECT_STREQ("", conf.ShowConfig(output).CStr());
}

// Process creation would find a netsh.exe in the current folder before the
// system folder's; the back-end never asks it to search.
TEST_F(NetshSystem, NeverRunsANetshPlantedInTheCurrentFolder) {
  char temp[MAX_PATH];
  ASSERT_NE(0u, GetTempPathA(sizeof temp, temp));
  const std::string folder = std::string(temp) + "planted-" + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  const std::string planted = folder + "\\netsh.exe";
  ASSERT_TRUE(CopyFileA(StandInProgramPath().c_str(), planted.c_str(), FALSE));
  char previous[MAX_PATH];
  ASSERT_NE(0u, GetCurrentDirectoryA(sizeof previous, previous));
  ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
  StandInScript script("line");

  KNetworkAdapterNetshConf conf{kName};
  conf.SetDhcp(1);
  EXPECT_EQ(1, conf.Apply());
  EXPECT_TRUE(script.Runs().empty());

  SetCurrentDirectoryA(previous);
  DeleteFileA(planted.c_str());
  RemoveDirectoryA(folder.c_str());
}

// Reading is the registry back-end's: the same keys give the same lists.
TEST_F(NetshSystem, ReadsAsTheRegistryBackEndDoes) {
  ASSERT_TRUE(AddTcpipAdapter(hklm_, kName, 0));
  ASSERT_TRUE(hklm_.SetMultiString(InterfaceKey(kName), "IPAddress", {"10.0.0.5", "10.0.0.6"}));
  ASSERT_TRUE(hklm_.SetMultiString(InterfaceKey(kName), "SubnetMask", {"255.0.0.0", "255.255.0.0"}));
  ASSERT_TRUE(hklm_.SetMultiString(InterfaceKey(kName), "DefaultGateway", {"10.0.0.1"}));
  ASSERT_TRUE(hklm_.SetString(InterfaceKey(kName), "NameServer", "10.0.0.2,10.0.0.3"));
  KNetworkAdapterNetshConf conf{kName};
  ASSERT_EQ(1, conf.Read(1));
  EXPECT_EQ(0, conf.IsDhcp());
  EXPECT_STREQ("10.0.0.5,10.0.0.6", conf.GetAddresses());
  EXPECT_STREQ("255.0.0.0,255.255.0.0", conf.GetMasks());
  EXPECT_STREQ("10.0.0.1", conf.GetGateways());
  EXPECT_STREQ("10.0.0.2,10.0.0.3", conf.GetDnsServers());
}

}  // namespace
