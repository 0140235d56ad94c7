#include "netlib/processlauncher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "netlib/testing/stand_in.h"
#include "win32/uniquehandle.h"

namespace {

// A launcher set up to run the stand-in hidden with the given arguments.
void Prepare(KProcessLauncher& launcher, const char* commandLine) {
  launcher.SetCommandLine(commandLine, false);
  launcher.SetShowWindow(SW_HIDE);
  launcher.SetApplication(StandInProgramPath().c_str());
}

// Reads until the child's ends of the pipe are closed (every writer gone),
// draining with ReadOutput between short waits.
std::string ReadAll(KProcessLauncher& launcher) {
  std::string all;
  std::unique_ptr<char[]> bytes;
  DWORD count = 0;
  for (int rounds = 0; rounds < 2000; ++rounds) {
    while (launcher.ReadOutput(&bytes, &count)) all.append(bytes.get(), count);
    const int rc = launcher.WaitForExit(10);
    if (rc == KProcessLauncher::kOk || rc == KProcessLauncher::kNoProcess) {
      while (launcher.ReadOutput(&bytes, &count)) all.append(bytes.get(), count);
      break;
    }
  }
  return all;
}

bool IsRunning(DWORD processId) {
  const KernelHandle process(OpenProcess(SYNCHRONIZE, FALSE, processId));
  return process && WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT;
}

void EndProcess(DWORD processId) {
  const KernelHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId));
  if (!process) return;
  TerminateProcess(process.Get(), 9);
  WaitForSingleObject(process.Get(), 5000);
}

TEST(KProcessLauncher, WithoutACommandLineStartsNothing) {
  KProcessLauncher launcher;
  EXPECT_EQ(KProcessLauncher::kNoCommandLine, launcher.Start(0, true));
  EXPECT_EQ(KProcessLauncher::kNoProcess, launcher.WaitForExit(0));

  // A null text after a text was set drops the text.
  StandInScript script("none");
  Prepare(launcher, "netsh interface ip show config");
  launcher.SetCommandLine(nullptr, false);
  EXPECT_EQ(KProcessLauncher::kNoCommandLine, launcher.Start(0, true));
  EXPECT_EQ(KProcessLauncher::kNoProcess, launcher.WaitForExit(0));
  EXPECT_TRUE(script.Runs().empty());
}

TEST(KProcessLauncher, ReportsAProgramThatCannotBeCreated) {
  KProcessLauncher launcher;
  launcher.SetCommandLine("no-such-program-here.exe", false);
  launcher.SetApplication("C:\\no\\such\\folder\\no-such-program-here.exe");
  EXPECT_EQ(KProcessLauncher::kCreateFailed, launcher.Start(0, true));
  EXPECT_EQ(0u, launcher.GetProcessId());
  EXPECT_EQ(KProcessLauncher::kNoProcess, launcher.WaitForExit(0));
}

TEST(KProcessLauncher, PassesTheCommandLineAsGivenToTheApplication) {
  StandInScript script("none");
  KProcessLauncher launcher;
  const char commandLine[] = "netsh interface ip set address \"Local Area Connection\" dhcp";
  Prepare(launcher, commandLine);
  ASSERT_EQ(KProcessLauncher::kOk, launcher.Start(0, true));
  EXPECT_EQ(KProcessLauncher::kOk, launcher.WaitForExit(10000));
  ASSERT_EQ(1u, script.Runs().size());
  EXPECT_EQ(commandLine, script.Runs()[0]);
}

TEST(KProcessLauncher, WaitTimesOutThenSeesTheEndThenHasNoProcess) {
  StandInScript script("pause");
  KProcessLauncher launcher;
  Prepare(launcher, "stand-in pause");
  ASSERT_EQ(KProcessLauncher::kOk, launcher.Start(0, true));
  EXPECT_NE(0u, launcher.GetProcessId());
  EXPECT_EQ(KProcessLauncher::kTimedOut, launcher.WaitForExit(50));
  EXPECT_EQ(KProcessLauncher::kOk, launcher.WaitForExit(20000));
  EXPECT_EQ(0u, launcher.GetProcessId());
  EXPECT_EQ(KProcessLauncher::kNoProcess, launcher.WaitForExit(0));
}

// ReadOutput with nothing to give: it fails at once, with no bytes and a
// zero count, whether no pipe was asked for or the child has not written yet.
TEST(KProcessLauncher, ReadOutputWithNothingToReadGivesNoBytes) {
  struct Case {
    const char* answer;
    bool redirect;
    DWORD exitWithin;
  };
  const Case cases[] = {
      {"line", false, 10000},  // without redirection
      {"pause", true, 20000},  // a child that wrote nothing yet
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.answer) + (c.redirect ? ", redirected" : ", not redirected"));
    StandInScript script(c.answer);
    KProcessLauncher launcher;
    Prepare(launcher, (std::string("stand-in ") + c.answer).c_str());
    if (c.redirect) {
      ASSERT_TRUE(launcher.RedirectOutput());
    }
    ASSERT_EQ(KProcessLauncher::kOk, launcher.Start(0, true));
    std::unique_ptr<char[]> bytes(new char[4]);
    DWORD count = 1234;
    EXPECT_FALSE(launcher.ReadOutput(&bytes, &count));
    EXPECT_EQ(nullptr, bytes.get());
    EXPECT_EQ(0u, count);
    EXPECT_EQ(KProcessLauncher::kOk, launcher.WaitForExit(c.exitWithin));
  }
}

TEST(KProcessLauncher, OutputRedirectionCarriesStandardOutputAndError) {
  struct Case {
    const char* answer;
    std::string output;
  };
  const Case cases[] = {
      {"line", "The command failed.\r\n"},
      {"stderr", "An error line.\r\n"},
      {"cr", "\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    StandInScript script(c.answer);
    KProcessLauncher launcher;
    Prepare(launcher, "stand-in");
    ASSERT_TRUE(launcher.RedirectOutput());
    ASSERT_EQ(KProcessLauncher::kOk, launcher.Start(0, true));
    // End of file arrives once the child ends: the parent holds no write end.
    EXPECT_EQ(c.output, ReadAll(launcher));
  }
}

TEST(KProcessLauncher, ReadOutputReturnsOnlyWhatThePipeHoldsNow) {
  StandInScript script("mega");
  KProcessLauncher launcher;
  Prepare(launcher, "stand-in mega");
  ASSERT_TRUE(launcher.RedirectOutput());
  ASSERT_EQ(KProcessLauncher::kOk, launcher.Start(0, true));
  // The child fills the pipe and waits for the parent to read.
  EXPECT_EQ(KProcessLauncher::kTimedOut, launcher.WaitForExit(500));
  std::unique_ptr<char[]> bytes;
  DWORD count = 0;
  ASSERT_TRUE(launcher.ReadOutput(&bytes, &count));
  EXPECT_GT(count, 0u);
  EXPECT_LT(count, 1048576u);
  EXPECT_EQ(std::string(count, 'x').substr(0, 63), std::string(bytes.get(), count < 63 ? count : 63));
  // Draining lets it finish; everything arrives.
  const std::string rest = ReadAll(launcher);
  EXPECT_EQ(1048576u, count + rest.size());
}

TEST(KProcessLauncher, FullRedirectionFeedsStandardInput) {
  StandInScript script("echo");
  KProcessLauncher launcher;
  Prepare(launcher, "stand-in echo");
  ASSERT_TRUE(launcher.RedirectAll());
  ASSERT_EQ(KProcessLauncher::kOk, launcher.Start(0, true));
  const char text[] = "to the child and back\n";
  ASSERT_TRUE(launcher.WriteInput(text, sizeof text - 1));
  launcher.CloseInput();
  EXPECT_EQ(text, ReadAll(launcher));
  EXPECT_FALSE(launcher.WriteInput(text, 1));
}

TEST(KProcessLauncher, DestroyingLeavesARunningChildRunning) {
  StandInScript script("hang");
  DWORD processId = 0;
  {
    KProcessLauncher launcher;
    Prepare(launcher, "stand-in hang");
    ASSERT_TRUE(launcher.RedirectOutput());
    ASSERT_EQ(KProcessLauncher::kOk, launcher.Start(0, true));
    processId = launcher.GetProcessId();
    EXPECT_EQ(KProcessLauncher::kTimedOut, launcher.WaitForExit(100));
  }
  EXPECT_TRUE(IsRunning(processId));
  EndProcess(processId);
}

TEST(KProcessLauncher, StartAgainDropsTheEarlierChild) {
  StandInScript script("none");
  KProcessLauncher launcher;
  Prepare(launcher, "stand-in first");
  ASSERT_EQ(KProcessLauncher::kOk, launcher.Start(0, true));
  launcher.SetCommandLine("stand-in second", false);
  ASSERT_EQ(KProcessLauncher::kOk, launcher.Start(0, true));
  EXPECT_EQ(KProcessLauncher::kOk, launcher.WaitForExit(10000));
  EXPECT_EQ(KProcessLauncher::kNoProcess, launcher.WaitForExit(0));
}

}  // namespace
