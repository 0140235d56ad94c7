#include "win32/testing/scratch_registry.h"

#include <gtest/gtest.h>

#include "win32/registrykey.h"

namespace {

TEST(ScratchHklm, MapsTheMachineKeyForThisProcessOnly) {
  const char* path = "SOFTWARE\\TallyvarProbe";
  {
    ScratchHklm hklm;
    ASSERT_TRUE(hklm.ok());
    ASSERT_TRUE(hklm.SetString(path, "Value", "scratch"));
    char text[32] = "junk";
    DWORD size = sizeof text;
    ASSERT_EQ(ERROR_SUCCESS, RegGetValueA(HKEY_LOCAL_MACHINE, path, "Value", RRF_RT_REG_SZ, nullptr, text, &size));
    EXPECT_STREQ("scratch", text);
    ASSERT_TRUE(hklm.SetMultiString(path, "List", {"a", "bc"}));
    EXPECT_EQ((std::vector<std::string>{"a", "bc"}), hklm.ReadMultiString(path, "List"));
    EXPECT_TRUE(hklm.DeleteValue(path, "Value"));
    EXPECT_EQ("", hklm.ReadString(path, "Value"));
    ASSERT_TRUE(hklm.SetDword(std::string(path) + "\\Child", "n", 1));
    EXPECT_TRUE(hklm.DeleteKey(path));
    EXPECT_NE(ERROR_SUCCESS, KRegistryKey().Open(HKEY_LOCAL_MACHINE, path, KEY_READ));
    ASSERT_TRUE(hklm.SetString(path, "Value", "again"));
  }
  // Restored: the real machine key has no such subkey.
  EXPECT_NE(ERROR_SUCCESS, KRegistryKey().Open(HKEY_LOCAL_MACHINE, path, KEY_READ));
}

}  // namespace
