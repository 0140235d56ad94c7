#include "cli/newfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <sddl.h>

#include "win32/uniquehandle.h"
#else
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in the current folder that start with path: the target and any
// temporary file left beside it.
std::vector<std::string> LeftBeside(const std::string& path) {
  std::vector<std::string> names;
#ifdef _WIN32
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do names.push_back(found.cFileName);
  while (FindNextFileA(search, &found));
  FindClose(search);
#else
  DIR* folder = opendir(".");
  if (folder == nullptr) return names;
  while (const dirent* entry = readdir(folder))
    if (std::string(entry->d_name).rfind(path, 0) == 0) names.push_back(entry->d_name);
  closedir(folder);
#endif
  return names;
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
  EXPECT_EQ(OverwriteFile(path_, "third"), NewFileResult::kWritten);
  EXPECT_EQ(Contents(path_), "third");
  EXPECT_EQ(LeftBeside(path_), std::vector<std::string>{path_});
  EXPECT_EQ(WriteNewFile("no-such-folder/x/" + path_, "x", FileAccess::kOrdinary), NewFileResult::kFailed);
}

// A folder at the target is not a file to replace: it stays, with what it holds.
TEST_F(NewFileTest, NeverReplacesWhatIsNoPlainFile) {
#ifdef _WIN32
  ASSERT_TRUE(CreateDirectoryA(path_.c_str(), nullptr));
#else
  ASSERT_EQ(mkdir(path_.c_str(), 0755), 0);
#endif
  const std::string inside = path_ + "/kept";
  ASSERT_EQ(WriteNewFile(inside, "kept", FileAccess::kOrdinary), NewFileResult::kWritten);
  EXPECT_EQ(OverwriteFile(path_, "licence"), NewFileResult::kNotAFile);
  EXPECT_EQ(WriteNewFile(path_, "licence", FileAccess::kOrdinary), NewFileResult::kExists);
  EXPECT_EQ(Contents(inside), "kept");
  EXPECT_EQ(LeftBeside(path_), std::vector<std::string>{path_});
  std::remove(inside.c_str());
#ifdef _WIN32
  RemoveDirectoryA(path_.c_str());
#else
  rmdir(path_.c_str());
#endif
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

// A write that fails (here the file-size limit, as a full disk fails it)
// leaves the file that was there as it was, and nothing beside it.
TEST_F(NewFileTest, AFailedWriteLeavesTheOldFileWhole) {
  ASSERT_EQ(WriteNewFile(path_, "the old licence", FileAccess::kOrdinary), NewFileResult::kWritten);
  ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
  rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  small.rlim_cur = 4;
  void (*handler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const NewFileResult replaced = OverwriteFile(path_, "a longer new licence");
  const NewFileResult fresh = WriteNewFile(path_ + ".new", "a longer new licence", FileAccess::kOrdinary);
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, handler);
  EXPECT_EQ(replaced, NewFileResult::kFailed);
  EXPECT_EQ(fresh, NewFileResult::kFailed);
  EXPECT_EQ(Contents(path_), "the old licence");
  EXPECT_EQ(LeftBeside(path_), std::vector<std::string>{path_});

  // Replaced for real, the file keeps its mode.
  ASSERT_EQ(OverwriteFile(path_, "a longer new licence"), NewFileResult::kWritten);
  EXPECT_EQ(Contents(path_), "a longer new licence");
  struct stat status;
  ASSERT_EQ(stat(path_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}
#endif

}  // namespace
