// The fingerprint window in-process, against the real collector under Wine:
// the machine registry is a scratch key (so the product key can be made to
// go missing), the rest is the host's own.
#include "app/kmainwindow.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/e2e/expected_layout.h"
#include "app/forms/dpi.h"
#include "app/forms/tapplication.h"
#include "app/forms/tscreen.h"
#include "app/testing/forms_testing.h"
#include "collector/gather_seam.h"
#include "win32/testing/scratch_registry.h"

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

// The window's client size, controls, font and icon as `layout` has them.
void ExpectLayout(const TMainWindow* window, const ExpectedLayout& layout) {
  const std::string at = " at " + std::to_string(layout.dpi) + " DPI";
  EXPECT_EQ(window->PixelsPerInch(), layout.dpi) << at;
  RECT client;
  GetClientRect(window->Handle(), &client);
  EXPECT_EQ(client.right, layout.clientWidth) << at;
  EXPECT_EQ(client.bottom, layout.clientHeight) << at;
  const std::pair<const ExpectedPlace*, TControl*> places[] = {{&layout.image, window->Image1},
                                                               {&layout.memo, window->MMemo},
                                                               {&layout.collect, window->BCollect},
                                                               {&layout.done, window->BDone}};
  for (const auto& [place, control] : places) {
    EXPECT_EQ(control->Left(), place->left) << place->name << at;
    EXPECT_EQ(control->Top(), place->top) << place->name << at;
    EXPECT_EQ(control->Width(), place->width) << place->name << at;
    EXPECT_EQ(control->Height(), place->height) << place->name << at;
    EXPECT_EQ(control->Visible(), place->visible) << place->name << at;
  }
  // The label keeps its place; its size follows the caption.
  EXPECT_EQ(window->LMessage->Left(), layout.labelLeft) << at;
  EXPECT_EQ(window->LMessage->Top(), layout.labelTop) << at;
  for (TControl* control : {static_cast<TControl*>(window->LMessage), static_cast<TControl*>(window->MMemo),
                            static_cast<TControl*>(window->BDone)}) {
    LOGFONTW font;
    ASSERT_EQ(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control->Handle(), WM_GETFONT, 0, 0)), sizeof(font),
                         &font),
              static_cast<int>(sizeof(font)));
    EXPECT_EQ(font.lfHeight, layout.fontHeight) << at;
    EXPECT_STREQ(font.lfFaceName, L"Tahoma");
  }
  ICONINFO icon;
  ASSERT_TRUE(GetIconInfo(window->Image1->Icon(), &icon)) << at;
  BITMAP mask;
  GetObjectW(icon.hbmMask, sizeof(mask), &mask);
  EXPECT_EQ(mask.bmWidth, layout.iconSize) << at;
  DeleteObject(icon.hbmMask);
  if (icon.hbmColor != nullptr) DeleteObject(icon.hbmColor);
}

// The label's text fits it whole in its current font.
void ExpectLabelUnclipped(const TMainWindow* window, const std::string& what) {
  HWND label = window->LMessage->Handle();
  const std::wstring text = ToControlText(WindowText(label).c_str());
  HDC dc = GetDC(label);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
  SIZE extent = {0, 0};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  TEXTMETRICW metrics;
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  EXPECT_GE(window->LMessage->Width(), extent.cx) << what;
  EXPECT_GE(window->LMessage->Height(), metrics.tmHeight) << what;
  RECT client;
  GetClientRect(window->Handle(), &client);
  EXPECT_LE(window->LMessage->Left() + window->LMessage->Width(), client.right) << what;
}

TEST_F(MainWindowTest, FormIsLaidOutAsDesignedForTheDisplaysDpi) {
  const int dpi = TestDisplayDpi();
  ASSERT_EQ(WindowDpi(window->Handle()), dpi) << "the display is not at the DPI this run set up";
  const ExpectedLayout* layout = ExpectedLayoutAt(dpi);
  ASSERT_NE(layout, nullptr) << "no layout written down for " << dpi << " DPI";
  ExpectLayout(window, *layout);

  EXPECT_EQ(WindowText(window->Handle()), "Host Finger Print");
  EXPECT_EQ(window->MMemo->Anchors(), static_cast<TAnchors>(akLeft | akTop | akRight | akBottom));
  EXPECT_EQ(WindowText(window->BCollect->Handle()), "Collect");
  EXPECT_EQ(WindowText(window->BDone->Handle()), "Done");
  // Tab order: memo, (hidden) collect button, done button.
  EXPECT_EQ(GetNextDlgTabItem(window->Handle(), nullptr, FALSE), window->MMemo->Handle());
  EXPECT_EQ(GetNextDlgTabItem(window->Handle(), window->MMemo->Handle(), FALSE), window->BDone->Handle());
}

// Moved to a display of the other scale (96 <-> 144 DPI), the window lays
// itself out as it would have opened there, takes the frame the system
// suggests, and the fingerprint already shown stays.
TEST_F(MainWindowTest, MovingToADisplayOfAnotherDpiRescales) {
  window->Show();
  PumpMessages();
  const std::string memo = Memo();
  ExpectFingerprintLines(memo, 0, "before the move");
  const ExpectedLayout* to = ExpectedLayoutAt(TestDisplayDpi() == 96 ? 144 : 96);
  ASSERT_NE(to, nullptr);
  RECT frame;
  GetWindowRect(window->Handle(), &frame);
  RECT client;
  GetClientRect(window->Handle(), &client);
  // The frame keeps its borders around the new client size (both are at
  // the display's DPI here) and moves by 40, 30, as it would onto a display
  // beside this one.
  const RECT suggested = {frame.left + 40, frame.top + 30,
                          frame.right + 40 + to->clientWidth - client.right,
                          frame.bottom + 30 + to->clientHeight - client.bottom};
  SendMessageW(window->Handle(), WM_DPICHANGED, MAKEWPARAM(to->dpi, to->dpi), reinterpret_cast<LPARAM>(&suggested));
  RECT moved;
  GetWindowRect(window->Handle(), &moved);
  EXPECT_TRUE(EqualRect(&moved, &suggested));
  ExpectLayout(window, *to);
  ExpectLabelUnclipped(window, "after the move");
  EXPECT_EQ(Memo(), memo);
}

// Every text the label shows fits it whole, in the scaled font, and the
// label stays inside the form.
TEST_F(MainWindowTest, LabelIsNeverClipped) {
  const char* texts[] = {"Gathering fingerprint...", kSuccess, "Information Collect Failed: (Packaging Failed)",
                         "Information Collect Failed (macaddress)"};
  for (const char* text : texts) {
    window->LMessage->SetCaption(text);
    ExpectLabelUnclipped(window, text);
  }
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
