// The label, memo and image controls.
#include <gtest/gtest.h>

#include <string>

#include "app/forms/tapplication.h"
#include "app/forms/timage.h"
#include "app/forms/tlabel.h"
#include "app/forms/tmemo.h"
#include "app/testing/forms_testing.h"

namespace {

class ControlsTest : public ::testing::Test {
 protected:
  TApplication application;
  TForm form;
};

// The size the label's font gives `text` when drawn on one line.
SIZE TextSize(HWND window, const wchar_t* text) {
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(window, WM_GETFONT, 0, 0)));
  SIZE size = {0, 0};
  GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
  TEXTMETRICW metrics;
  GetTextMetricsW(dc, &metrics);
  size.cy = metrics.tmHeight;
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return size;
}

TEST_F(ControlsTest, LabelSizesItselfToItsCaption) {
  TLabel* label = form.Add<TLabel>();
  label->SetBounds(46, 27, 270, 13);
  const wchar_t* captions[] = {L"Gathering fingerprint...",
                               L"Copy the content below to provide the host fingerprint:", L"x"};
  for (const wchar_t* caption : captions) {
    label->SetCaption(FromControlText(caption).c_str());
    const SIZE expected = TextSize(label->Handle(), caption);
    // The text's advance, plus at most the ink that overhangs the last glyph.
    EXPECT_GE(label->Width(), expected.cx) << FromControlText(caption);
    EXPECT_LE(label->Width(), expected.cx + 3) << FromControlText(caption);
    EXPECT_EQ(label->Height(), expected.cy) << FromControlText(caption);
    EXPECT_EQ(label->Left(), 46);
    EXPECT_EQ(label->Top(), 27);
    EXPECT_EQ(WindowText(label->Handle()), FromControlText(caption));
  }
}

TEST_F(ControlsTest, EmptyLabelKeepsOneLineOfHeight) {
  TLabel* label = form.Add<TLabel>();
  label->SetCaption("");
  EXPECT_EQ(label->Height(), TextSize(label->Handle(), L" ").cy);
  EXPECT_GT(label->Height(), 0);
  EXPECT_EQ(WindowText(label->Handle()), "");
}

TEST_F(ControlsTest, LabelFollowsAFontChange) {
  TLabel* label = form.Add<TLabel>();
  label->SetCaption("Gathering fingerprint...");
  const int smallWidth = label->Width();
  form.SetFont("Tahoma", -22);
  EXPECT_GT(label->Width(), smallWidth);
  EXPECT_GE(label->Width(), TextSize(label->Handle(), L"Gathering fingerprint...").cx);
}

TEST_F(ControlsTest, MemoLinesAddAndClear) {
  struct Case {
    const char* before;  // text already in the memo (typed by the user)
    const char* added;
    const char* after;
  };
  const Case cases[] = {
      {"", "FINGERPRINT:[", "FINGERPRINT:[\r\n"},
      {"FINGERPRINT:[\r\n", "ABC", "FINGERPRINT:[\r\nABC\r\n"},
      {"typed", "line", "typed\r\nline\r\n"},
      {"x\r", "line", "x\r\r\nline\r\n"},
      {"", "", "\r\n"},
  };
  TMemo* memo = form.Add<TMemo>();
  for (const Case& c : cases) {
    SetWindowTextW(memo->Handle(), ToControlText(c.before).c_str());
    memo->Lines->Add(c.added);
    EXPECT_EQ(WindowText(memo->Handle()), c.after) << "before \"" << c.before << "\" + \"" << c.added << "\"";
  }
  memo->Lines->Clear();
  EXPECT_EQ(WindowText(memo->Handle()), "");
}

TEST_F(ControlsTest, MemoAddsSeveralLinesAsOneAddEach) {
  TMemo* memo = form.Add<TMemo>();
  for (const char* before : {"", "typed", "x\r", "earlier\r\n"}) {
    SetWindowTextW(memo->Handle(), ToControlText(before).c_str());
    memo->Lines->Add("FINGERPRINT:[");
    memo->Lines->Add("ABC");
    memo->Lines->Add("]");
    const std::string oneByOne = WindowText(memo->Handle());
    SetWindowTextW(memo->Handle(), ToControlText(before).c_str());
    memo->Lines->AddLines({"FINGERPRINT:[", "ABC", "]"});
    EXPECT_EQ(WindowText(memo->Handle()), oneByOne) << "before \"" << before << "\"";
    EXPECT_EQ(oneByOne.substr(oneByOne.size() - 23), "FINGERPRINT:[\r\nABC\r\n]\r\n") << before;
  }
}

TEST_F(ControlsTest, MemoTakesLinesBeyondTheEditDefaultLimit) {
  TMemo* memo = form.Add<TMemo>();
  const std::string longLine(40000, 'A');
  memo->Lines->Add("FINGERPRINT:[");
  memo->Lines->Add(longLine.c_str());
  memo->Lines->Add("]");
  EXPECT_EQ(WindowText(memo->Handle()), "FINGERPRINT:[\r\n" + longLine + "\r\n]\r\n");
}

TEST_F(ControlsTest, MemoWrapsAndScrollsVertically) {
  TMemo* memo = form.Add<TMemo>();
  const LONG style = GetWindowLongW(memo->Handle(), GWL_STYLE);
  EXPECT_NE(style & ES_MULTILINE, 0);
  EXPECT_EQ(style & ES_AUTOHSCROLL, 0);  // word wrap
  EXPECT_NE(style & WS_VSCROLL, 0);
}

TEST_F(ControlsTest, ImageShowsTheProgramIconAtItsSize) {
  TImage* image = form.Add<TImage>();
  image->SetBounds(8, 8, 32, 32);
  EXPECT_FALSE(image->LoadIconResource(L"NO_SUCH_ICON"));
  EXPECT_EQ(image->Icon(), nullptr);
  ASSERT_TRUE(image->LoadIconResource(L"MAINICON"));
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(image->Handle(), STM_GETICON, 0, 0)), image->Icon());
  ICONINFO info;
  ASSERT_TRUE(GetIconInfo(image->Icon(), &info));
  BITMAP mask;
  GetObjectW(info.hbmMask, sizeof(mask), &mask);
  EXPECT_EQ(mask.bmWidth, 32);
  if (info.hbmColor != nullptr) {
    BITMAP colour;
    GetObjectW(info.hbmColor, sizeof(colour), &colour);
    EXPECT_EQ(colour.bmWidth, 32);
    EXPECT_EQ(colour.bmHeight, 32);
    DeleteObject(info.hbmColor);
  }
  DeleteObject(info.hbmMask);
  EXPECT_EQ(image->Width(), 32);
  EXPECT_EQ(image->Height(), 32);
}

TEST_F(ControlsTest, HiddenControlStaysHidden) {
  TMemo* memo = form.Add<TMemo>();
  memo->SetVisible(false);
  form.Show();
  EXPECT_FALSE(memo->Visible());
  EXPECT_FALSE(IsWindowVisible(memo->Handle()));
}

}  // namespace
