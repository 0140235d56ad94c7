#include "cli/newfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <sddl.h>

#include "win32/uniquehandle.h"
#else
#include <sys/stat.h>
#endif

namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class NewFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::string("newfile_test_") + test->name() + ".txt";
    std::remove(path_.c_str());
  }
  void TearDown() override { std::remove(path_.c_str()); }
  std::string path_;
};

TEST_F(NewFileTest, NeverOverwritesAFileThatExists) {
  for (FileAccess access : {FileAccess::kOrdinary, FileAccess::kOwnerOnly}) {
    std::remove(path_.c_str());
    ASSERT_EQ(WriteNewFile(path_, "first", access), NewFileResult::kWritten);
    EXPECT_EQ(WriteNewFile(path_, "second", access), NewFileResult::kExists);
    EXPECT_EQ(Contents(path_), "first");
  }
  EXPECT_TRUE(OverwriteFile(path_, "third"));
  EXPECT_EQ(Contents(path_), "third");
  EXPECT_EQ(WriteNewFile("no-such-folder/x/" + path_, "x", FileAccess::kOrdinary), NewFileResult::kFailed);
}

#ifdef _WIN32
// The access list: protected (nothing inherited) and one entry, the current
// user's.
TEST_F(NewFileTest, AnOwnerOnlyFileGrantsTheCurrentUserAlone) {
  LocalMemory descriptor;
  ASSERT_TRUE(OwnerOnlyDescriptor(&descriptor));
  PSECURITY_DESCRIPTOR raw = descriptor.Get();
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(raw, &present, &dacl, &defaulted));
  ASSERT_TRUE(present);
  ASSERT_NE(dacl, nullptr);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(raw, &control, &revision));
  EXPECT_TRUE(control & SE_DACL_PROTECTED);
  ASSERT_EQ(dacl->AceCount, 1);
  void* ace = nullptr;
  ASSERT_TRUE(GetAce(dacl, 0, &ace));
  ASSERT_EQ(static_cast<ACE_HEADER*>(ace)->AceType, ACCESS_ALLOWED_ACE_TYPE);
  PSID granted = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;

  HANDLE rawToken = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken));
  KernelHandle token(rawToken);
  char buffer[256];
  DWORD size = 0;
  ASSERT_TRUE(GetTokenInformation(token.Get(), TokenUser, buffer, sizeof buffer, &size));
  EXPECT_TRUE(EqualSid(granted, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid));
  EXPECT_EQ(reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace)->Mask & FILE_ALL_ACCESS,
            static_cast<DWORD>(FILE_ALL_ACCESS));

  ASSERT_EQ(WriteNewFile(path_, "secret", FileAccess::kOwnerOnly), NewFileResult::kWritten);
  EXPECT_EQ(Contents(path_), "secret");
}
#else
TEST_F(NewFileTest, AnOwnerOnlyFileHasMode0600WhateverTheUmask) {
  const mode_t before = umask(0);
  const NewFileResult result = WriteNewFile(path_, "secret", FileAccess::kOwnerOnly);
  umask(before);
  ASSERT_EQ(result, NewFileResult::kWritten);
  struct stat status;
  ASSERT_EQ(stat(path_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}
#endif

}  // namespace
