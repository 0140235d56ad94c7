// The fingerprint window in-process, against the real collector under Wine:
// the machine registry is a scratch key (so the product key can be made to
// go missing), the rest is the host's own.
#include "app/kmainwindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/forms/forms_testing.h"
#include "app/forms/tapplication.h"
#include "app/forms/tscreen.h"
#include "collector/gather_seam.h"
#include "netlib/testing/scratch_registry.h"

namespace {

const char kVersionKey[] = "SOFTWARE\\MICROSOFT\\Windows NT\\CurrentVersion";
const char kSuccess[] = "Copy the content below to provide the host fingerprint:";

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(hklm.ok());
    const std::vector<unsigned char> productId(164, 0);
    ASSERT_TRUE(hklm.SetBinary(kVersionKey, "DigitalProductId", productId.data(), 164));
    application.OnException = [this](const std::exception& e) { exceptions.push_back(e.what()); };
    application.SetMainFormOnTaskBar(true);
    application.SetTitle("Brisvel Tallyvar");
    application.CreateForm(window);
  }
  void TearDown() override {
    GatherSeam() = RealGatherSeam();
    EXPECT_TRUE(exceptions.empty()) << exceptions.front();
  }

  void Collect() { SendMessageW(window->Handle(), WM_COLLECT, 0, 0); }
  std::string Memo() { return WindowText(window->MMemo->Handle()); }
  std::string Label() { return WindowText(window->LMessage->Handle()); }

  ScratchHklm hklm;
  TApplication application;
  TMainWindow* window = nullptr;
  std::vector<std::string> exceptions;
};

void ExpectFingerprintLines(const std::string& memo, size_t from, const std::string& what) {
  ASSERT_GE(memo.size(), from) << what;
  const std::string tail = memo.substr(from);
  ASSERT_EQ(tail.compare(0, 15, "FINGERPRINT:[\r\n"), 0) << what << ": " << memo;
  const size_t end = tail.find("\r\n", 15);
  ASSERT_NE(end, std::string::npos) << what;
  EXPECT_GT(end, 15u) << what << ": empty fingerprint";
  EXPECT_EQ(tail.substr(end), "\r\n]\r\n") << what;
}

TEST_F(MainWindowTest, FormIsLaidOutAsDesigned) {
  EXPECT_EQ(WindowText(window->Handle()), "Host Finger Print");
  RECT client;
  GetClientRect(window->Handle(), &client);
  EXPECT_EQ(client.right, 490);
  EXPECT_EQ(client.bottom, 364);
  struct Case {
    const char* name;
    TControl* control;
    int left, top, width, height;
    bool visible;
  };
  const Case cases[] = {
      {"Image1", window->Image1, 8, 8, 32, 32, true},
      {"MMemo", window->MMemo, 8, 46, 474, 275, true},
      {"BCollect", window->BCollect, 8, 327, 170, 25, false},
      {"BDone", window->BDone, 407, 331, 75, 25, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.control->Left(), c.left) << c.name;
    EXPECT_EQ(c.control->Top(), c.top) << c.name;
    EXPECT_EQ(c.control->Width(), c.width) << c.name;
    EXPECT_EQ(c.control->Height(), c.height) << c.name;
    EXPECT_EQ(c.control->Visible(), c.visible) << c.name;
  }
  // The label keeps its place; its size follows the caption.
  EXPECT_EQ(window->LMessage->Left(), 46);
  EXPECT_EQ(window->LMessage->Top(), 27);
  EXPECT_EQ(window->MMemo->Anchors(), static_cast<TAnchors>(akLeft | akTop | akRight | akBottom));
  EXPECT_EQ(WindowText(window->BCollect->Handle()), "Collect");
  EXPECT_EQ(WindowText(window->BDone->Handle()), "Done");
  EXPECT_NE(window->Image1->Icon(), nullptr);
  // Tab order: memo, (hidden) collect button, done button.
  EXPECT_EQ(GetNextDlgTabItem(window->Handle(), nullptr, FALSE), window->MMemo->Handle());
  EXPECT_EQ(GetNextDlgTabItem(window->Handle(), window->MMemo->Handle(), FALSE), window->BDone->Handle());
}

TEST_F(MainWindowTest, CreationReplacesTheDesignCaptionAndLeavesTheMemoEmpty) {
  EXPECT_EQ(Label(), "Gathering fingerprint...");
  EXPECT_EQ(Memo(), "");
}

TEST_F(MainWindowTest, ShowingPostsTheCollectionInsteadOfRunningIt) {
  window->Show();
  EXPECT_EQ(Label(), "Gathering fingerprint...");
  EXPECT_EQ(Memo(), "");
  PumpMessages();
  EXPECT_EQ(Label(), kSuccess);
  ExpectFingerprintLines(Memo(), 0, "after show");
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST_F(MainWindowTest, AutomaticRunAppendsBelowExistingLines) {
  window->MMemo->Lines->Add("earlier");
  Collect();
  EXPECT_EQ(Label(), kSuccess);
  ExpectFingerprintLines(Memo(), 9, "below \"earlier\"");
  EXPECT_EQ(Memo().substr(0, 9), "earlier\r\n");
}

TEST_F(MainWindowTest, CollectButtonEmptiesTheMemoAndRunsAgain) {
  Collect();
  const std::string first = Memo();
  window->BCollectClick(window->BCollect);
  const std::string second = Memo();
  ExpectFingerprintLines(second, 0, "rerun");
  EXPECT_NE(second, first);  // a new GUID and time every run
}

// The hourglass shows while the facts are gathered, on success and on a
// failure alike, and the default cursor is back once the flow is done.
TEST_F(MainWindowTest, HourglassShowsWhileTheFlowRuns) {
  static int seen;
  struct Case {
    const char* what;
    bool hostNameFails;
  };
  const Case cases[] = {{"success", false}, {"host name fails", true}};
  for (const Case& c : cases) {
    seen = 12345;
    GatherSeam() = RealGatherSeam();
    if (c.hostNameFails) {
      GatherSeam().queryHostName = [](char*, int) {
        seen = Screen->Cursor();
        return false;
      };
    } else {
      GatherSeam().queryHostName = [](char* buffer, int size) {
        seen = Screen->Cursor();
        return RealGatherSeam().queryHostName(buffer, size);
      };
    }
    Collect();
    EXPECT_EQ(seen, crHourGlass) << c.what;
    EXPECT_EQ(Screen->Cursor(), crDefault) << c.what;
  }
}

TEST_F(MainWindowTest, CollectionFailureNamesTheKeyAndLeavesTheMemo) {
  struct Case {
    const char* what;
    bool failGuid;
    bool removeProductId;
    const char* label;
  };
  const Case cases[] = {
      {"product key missing", false, true, "Information Collect Failed (productkey)"},
      {"GUID generator fails", true, false, "Information Collect Failed (fpguid)"},
  };
  for (const Case& c : cases) {
    GatherSeam() = RealGatherSeam();
    if (c.failGuid) GatherSeam().generateGuid = [](KGuid&) { return false; };
    if (c.removeProductId) {
      ASSERT_TRUE(hklm.DeleteValue(kVersionKey, "DigitalProductId"));
    }
    SetWindowTextW(window->MMemo->Handle(), L"kept\r\n");
    Collect();
    EXPECT_EQ(Label(), c.label) << c.what;
    EXPECT_EQ(Memo(), "kept\r\n") << c.what;
    EXPECT_EQ(Screen->Cursor(), crDefault) << c.what;
  }
}

TEST_F(MainWindowTest, PackagingFailureIsNamedAndLeavesTheMemo) {
  // A host name longer than a collection value can hold cannot be sealed
  // faithfully, so the builder refuses it.
  GatherSeam().queryHostName = [](char* buffer, int size) {
    const int length = size > 400 ? 400 : size - 1;
    for (int i = 0; i < length; ++i) buffer[i] = 'h';
    buffer[length] = '\0';
    return true;
  };
  Collect();
  EXPECT_EQ(Label(), "Information Collect Failed: (Packaging Failed)");
  EXPECT_EQ(Memo(), "");
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST_F(MainWindowTest, DoneClosesTheMainFormAndEndsTheLoop) {
  window->Show();
  PumpMessages();
  SendMessageW(window->BDone->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(window->Handle(), nullptr);
  MSG msg;
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

}  // namespace
