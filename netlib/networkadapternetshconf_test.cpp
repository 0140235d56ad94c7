// The netsh back-end against real child processes: every command runs the
// stand-in (linked here in place of the system netsh), which logs the
// command lines it receives and answers as each test scripts it.
#include "netlib/networkadapternetshconf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netlib/testing/stand_in.h"
#include "win32/testing/scratch_registry.h"

namespace {

const char kName[] = "{6A1C2E10-0000-4000-8000-0000000000B2}";
const char kConnection[] = "Local Area Connection 2";

std::string ConnectionKey(const std::string& adapter) {
  return "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\" + adapter +
         "\\Connection";
}

using Lines = std::vector<std::string>;

class NetshConf : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(hklm_.ok());
    ASSERT_TRUE(hklm_.SetString(ConnectionKey(kName), "Name", kConnection));
  }

  // A static configuration of the given lists.
  void SetStatic(const char* addresses, const char* masks, const char* gateways, const char* dns) {
    conf_.SetDhcp(0);
    conf_.SetAddresses(addresses);
    conf_.SetMasks(masks);
    conf_.SetGateways(gateways);
    conf_.SetDnsServers(dns);
  }

  ScratchHklm hklm_;
  KNetworkAdapterNetshConf conf_{kName};
};

TEST_F(NetshConf, AppliesTheExampleConfigurationInOrder) {
  StandInScript script("none");
  SetStatic("10.0.0.5,10.0.0.6", "255.255.255.0,255.255.0.0", "10.0.0.1", "10.0.0.2,10.0.0.3");
  EXPECT_EQ(1, conf_.Apply());
  const Lines expected = {
      "netsh interface ip set address \"Local Area Connection 2\" static 10.0.0.5 255.255.255.0 10.0.0.1",
      "netsh interface ip add address \"Local Area Connection 2\" addr=10.0.0.6 mask=255.255.0.0",
      "netsh interface ip set dns \"Local Area Connection 2\" static addr=10.0.0.2",
      "netsh interface ip add dns \"Local Area Connection 2\" addr=10.0.0.3",
  };
  EXPECT_EQ(expected, script.Runs());
  // The dry run's lines are the lines run.
  std::vector<KString> built;
  ASSERT_EQ(1, conf_.BuildCommands(&built));
  ASSERT_EQ(expected.size(), built.size());
  for (size_t i = 0; i < built.size(); ++i) EXPECT_EQ(expected[i], built[i].CStr());
}

TEST_F(NetshConf, RunsTheCommandsEachConfigurationNeeds) {
  struct Case {
    const char* what;
    bool dhcp;
    const char* addresses;
    const char* masks;
    const char* gateways;
    const char* dns;
    const char* answers;
    int result;
    Lines runs;
  };
  const std::string q = "\"Local Area Connection 2\"";
  const Case cases[] = {
      {"dhcp", true, "", "", "", "", "none", 1,
       {"netsh interface ip set address " + q + " dhcp", "netsh interface ip set dns " + q + " dhcp"}},
      {"dhcp, the address command fails", true, "", "", "", "", "line,none", 0,
       {"netsh interface ip set address " + q + " dhcp"}},
      {"dhcp, the dns command fails", true, "", "", "", "", "cr,line", 0,
       {"netsh interface ip set address " + q + " dhcp", "netsh interface ip set dns " + q + " dhcp"}},
      {"one address, no gateway, no dns", false, "192.168.7.9", "255.255.255.0", "", "", "none", 1,
       {"netsh interface ip set address " + q + " static 192.168.7.9 255.255.255.0"}},
      {"fewer masks than addresses", false, "10.0.0.5,10.0.0.6,10.0.0.7", "255.0.0.0,255.255.0.0", "10.0.0.1,10.0.0.9",
       "", "none", 1,
       {"netsh interface ip set address " + q + " static 10.0.0.5 255.0.0.0 10.0.0.1",
        "netsh interface ip add address " + q + " addr=10.0.0.6 mask=255.255.0.0 gateway=10.0.0.9"}},
      {"a failing address stops the rest", false, "10.0.0.5,10.0.0.6", "255.0.0.0,255.0.0.0", "", "10.0.0.2",
       "none,line", 0,
       {"netsh interface ip set address " + q + " static 10.0.0.5 255.0.0.0",
        "netsh interface ip add address " + q + " addr=10.0.0.6 mask=255.0.0.0"}},
      {"a failing first dns stops the rest", false, "10.0.0.5", "255.0.0.0", "", "10.0.0.2,10.0.0.3", "none,stderr",
       0,
       {"netsh interface ip set address " + q + " static 10.0.0.5 255.0.0.0",
        "netsh interface ip set dns " + q + " static addr=10.0.0.2"}},
      {"lists of separators only", false, ",,", ",", "", "", "none", 1, {}},
      {"no address list", false, "", "255.0.0.0", "", "10.0.0.2", "none", 0, {}},
      {"no mask list", false, "10.0.0.5", "", "", "10.0.0.2", "none", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StandInScript script(c.answers);
    if (c.dhcp) {
      conf_.SetDhcp(1);
    } else {
      SetStatic(c.addresses, c.masks, c.gateways, c.dns);
    }
    EXPECT_EQ(c.result, conf_.Apply());
    EXPECT_EQ(c.runs, script.Runs());
  }
}

TEST_F(NetshConf, JudgesACommandByItsOutput) {
  struct Case {
    const char* answer;
    const char* output;  // as RunCommand returns it: the final character dropped
    bool ok;
  };
  const Case cases[] = {
      {"none", "", true},
      {"cr", "", true},
      {"crlf", "\r", true},
      {"line", "The command failed.\r", false},
      {"stderr", "An error line.\r", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    StandInScript script(c.answer);
    KString output("junk");
    conf_.RunCommand("netsh interface ip show config", output);
    EXPECT_STREQ(c.output, output.CStr());
    EXPECT_EQ(c.ok, conf_.IsCommandOutputOk(output));
    SetStatic("10.0.0.5", "255.0.0.0", "", "");
    EXPECT_EQ(c.ok ? 1 : 0, conf_.Apply());
  }
  // One carriage return is success; anything else is not.
  EXPECT_TRUE(conf_.IsCommandOutputOk(KString("\r")));
  EXPECT_FALSE(conf_.IsCommandOutputOk(KString("\n")));
  EXPECT_FALSE(conf_.IsCommandOutputOk(KString("\r\r")));
}

TEST_F(NetshConf, DrainsAnOutputLargerThanThePipe) {
  StandInScript script("mega");
  KString output;
  conf_.RunCommand("netsh interface ip show config", output);
  // Without draining, the command would still be blocked when the wait ran
  // out and only what the pipe held would be judged.
  EXPECT_EQ(1048575, output.Length());
  EXPECT_EQ(std::string(63, 'x') + "\n" + std::string(10, 'x'), std::string(output.CStr(), 74));
}

TEST_F(NetshConf, JudgesAHungCommandOnWhatItWroteSoFar) {
  StandInScript script("hang");
  SetStatic("10.0.0.5,10.0.0.6", "255.0.0.0,255.0.0.0", "", "");
  EXPECT_EQ(0, conf_.Apply());
  EXPECT_EQ(1u, script.Runs().size());
  KString output;
  conf_.RunCommand("netsh interface ip show config", output);
  EXPECT_STREQ("working\r", output.CStr());
}

TEST_F(NetshConf, ShowConfigQuotesTheConnection) {
  StandInScript script("line");
  KString output("junk");
  EXPECT_STREQ("The command failed.\r", conf_.ShowConfig(output).CStr());
  EXPECT_EQ(Lines{"netsh interface ip show config \"Local Area Connection 2\""}, script.Runs());
}

TEST_F(NetshConf, RunsNothingWithoutAConnectionName) {
  StandInScript script("none");
  SetStatic("10.0.0.5", "255.0.0.0", "", "");
  KNetworkAdapterNetshConf unnamed{KString()};
  unnamed.SetAddresses("10.0.0.5");
  unnamed.SetMasks("255.0.0.0");
  EXPECT_EQ(0, unnamed.Apply());
  KNetworkAdapterNetshConf unknown{"{6A1C2E10-0000-4000-8000-00000000FFFF}"};
  unknown.SetDhcp(1);
  EXPECT_EQ(0, unknown.Apply());
  ASSERT_TRUE(hklm_.DeleteValue(ConnectionKey(kName), "Name"));
  EXPECT_EQ(0, conf_.Apply());
  KString output("junk");
  EXPECT_STREQ("", conf_.ShowConfig(output).CStr());
  EXPECT_TRUE(script.Runs().empty());
}

TEST_F(NetshConf, RefusesTextsThatWouldChangeTheArguments) {
  StandInScript script("none");
  struct Case {
    const char* addresses;
    const char* masks;
    const char* gateways;
    const char* dns;
  };
  const Case cases[] = {
      {"10.0.0.5 mask=255.255.255.255", "255.0.0.0", "", ""},
      {"10.0.0.5", "255.0.0.0 gateway=10.9.9.9", "", ""},
      {"10.0.0.5", "255.0.0.0", "10.0.0.1\" & calc", ""},
      {"10.0.0.5", "255.0.0.0", "", "10.0.0.2\r\nnetsh"},
      {"10.0.0.5", "255.0.0.0", "", "10.0.0.2 10.0.0.3"},
      // A token that is used by no command is still refused.
      {"10.0.0.5", "255.0.0.0", "10.0.0.1,10.0.0.1 x", ""},
      {"10.0.0.5", "255.0.0.0,255.0.0.0\t", "", ""},
      {"host.example", "255.0.0.0", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.addresses) + "|" + c.masks + "|" + c.gateways + "|" + c.dns);
    SetStatic(c.addresses, c.masks, c.gateways, c.dns);
    EXPECT_EQ(0, conf_.Apply());
    std::vector<KString> built(1);
    EXPECT_EQ(0, conf_.BuildCommands(&built));
    EXPECT_TRUE(built.empty());
  }
  // A name ending in a backslash would reach netsh as "name\" + '"', which
  // Windows reads as an escaped quote: the argument would run on.
  const char* names[] = {"Local \"Area\" Connection", "Local Area\nConnection", "Local\tArea", "Local\x7f",
                         "Local Area\\"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(hklm_.SetString(ConnectionKey(kName), "Name", name));
    conf_.SetDhcp(1);
    EXPECT_EQ(0, conf_.Apply());
    EXPECT_NE(nullptr, conf_.Refusal());
    KString output("junk");
    EXPECT_STREQ("", conf_.ShowConfig(output).CStr());
  }
  EXPECT_TRUE(script.Runs().empty());

  // Spaces and characters beyond ASCII are a connection name's own.
  ASSERT_TRUE(hklm_.SetString(ConnectionKey(kName), "Name", "R\xe9seau local 3"));
  conf_.SetDhcp(1);
  EXPECT_EQ(1, conf_.Apply());
  EXPECT_EQ(Lines({"netsh interface ip set address \"R\xe9seau local 3\" dhcp",
                   "netsh interface ip set dns \"R\xe9seau local 3\" dhcp"}),
            script.Runs());
}

// Refusal names what Apply would drop or refuse, so that a caller can refuse
// the configuration before anything runs.
TEST_F(NetshConf, RefusalNamesWhatWouldNotApplyWhole) {
  struct Case {
    const char* what;
    const char* addresses;
    const char* masks;
    const char* gateways;
    bool whole;
  };
  const Case cases[] = {
      {"one gateway per address", "10.0.0.5,10.0.0.6", "255.0.0.0,255.0.0.0", "10.0.0.1,10.0.0.2", true},
      {"fewer gateways than addresses", "10.0.0.5,10.0.0.6", "255.0.0.0,255.0.0.0", "10.0.0.1", true},
      {"no gateway", "10.0.0.5", "255.0.0.0", "", true},
      {"more gateways than addresses", "10.0.0.5", "255.0.0.0", "10.0.0.1,10.0.0.2", false},
      {"fewer masks than addresses", "10.0.0.5,10.0.0.6", "255.0.0.0", "", false},
      {"more masks than addresses", "10.0.0.5", "255.0.0.0,255.0.0.0", "", false},
      {"no address", "", "255.0.0.0", "", false},
      {"a token that is no dotted quad", "10.0.0.5 x", "255.0.0.0", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetStatic(c.addresses, c.masks, c.gateways, "");
    EXPECT_EQ(c.whole, conf_.Refusal() == nullptr) << (conf_.Refusal() ? conf_.Refusal() : "");
  }
  conf_.SetDhcp(1);
  EXPECT_EQ(nullptr, conf_.Refusal());
  KNetworkAdapterNetshConf unknown{"{6A1C2E10-0000-4000-8000-00000000FFFF}"};
  unknown.SetDhcp(1);
  EXPECT_NE(nullptr, unknown.Refusal());
}

TEST(NetshConfFactoryObject, IsDestroyedThroughItsInterface) {
  INetworkAdapterNetshConf* conf = new KNetworkAdapterNetshConf(KString());
  conf->SetAdapterName(kName);
  EXPECT_STREQ(kName, conf->GetAdapterName());
  conf->Release();
}

}  // namespace
