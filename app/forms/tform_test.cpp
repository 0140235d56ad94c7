#include "app/forms/tform.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/forms/tapplication.h"
#include "app/forms/tbutton.h"
#include "app/forms/tmemo.h"
#include "app/forms/tscreen.h"
#include "app/testing/forms_testing.h"
#include "win32/uniquehandle.h"

namespace {

const UINT kThrowStd = WM_APP + 1;
const UINT kThrowOther = WM_APP + 2;
const UINT kRecord = WM_APP + 3;

class ThrowingForm : public TForm {
 public:
  std::vector<UINT> passedOn;

 protected:
  void WndProc(TMessage& message) override {
    if (message.Msg == kThrowStd) throw std::runtime_error("handler failed");
    if (message.Msg == kThrowOther) throw 42;
    if (message.Msg == kRecord) passedOn.push_back(message.Msg);
    TForm::WndProc(message);
  }
};

class TFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    application.OnException = [this](const std::exception& e) { shown.push_back(e.what()); };
  }
  TApplication application;
  std::vector<std::string> shown;
};

// The creation messages that reached a form's window procedure, each with
// the form it found stored in the window at the time.
std::vector<std::pair<UINT, LONG_PTR>> creationMessages;

LRESULT CALLBACK RecordCreationMessages(int code, WPARAM wParam, LPARAM lParam) {
  const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
  wchar_t cls[64] = L"";
  if (code == HC_ACTION && (call->message == WM_NCCREATE || call->message == WM_CREATE) &&
      GetClassNameW(call->hwnd, cls, 64) > 0 && lstrcmpW(cls, L"TallyvarForm") == 0) {
    creationMessages.emplace_back(call->message, GetWindowLongPtrW(call->hwnd, GWLP_USERDATA));
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(TFormTest, TheFormReceivesItsWindowsCreationMessages) {
  creationMessages.clear();
  WindowsHook hook(
      SetWindowsHookExW(WH_CALLWNDPROCRET, &RecordCreationMessages, nullptr, GetCurrentThreadId()));
  ASSERT_TRUE(hook);
  {
    TForm form;
    hook.Reset();
    const auto self = reinterpret_cast<LONG_PTR>(&form);
    EXPECT_EQ(creationMessages, (std::vector<std::pair<UINT, LONG_PTR>>{{WM_NCCREATE, self}, {WM_CREATE, self}}));
    EXPECT_NE(form.Handle(), nullptr);
  }
}

TEST_F(TFormTest, DialogFrameCannotBeResizedOrMinimised) {
  TForm form;
  const LONG style = GetWindowLongW(form.Handle(), GWL_STYLE);
  EXPECT_EQ(style & WS_THICKFRAME, 0);
  EXPECT_EQ(style & WS_MINIMIZEBOX, 0);
  EXPECT_EQ(style & WS_MAXIMIZEBOX, 0);
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
  EXPECT_NE(GetWindowLongW(form.Handle(), GWL_EXSTYLE) & WS_EX_DLGMODALFRAME, 0);
  // Dragging the frame finds no sizing border.
  RECT frame;
  GetWindowRect(form.Handle(), &frame);
  const LRESULT hit = SendMessageW(form.Handle(), WM_NCHITTEST, 0, MAKELPARAM(frame.right - 1, frame.bottom - 1));
  EXPECT_NE(hit, HTBOTTOMRIGHT);
}

TEST_F(TFormTest, ClientSizeAndCaption) {
  TForm form;
  form.SetClientSize(490, 364);
  form.SetCaption("Host Finger Print");
  RECT client;
  ASSERT_TRUE(GetClientRect(form.Handle(), &client));
  EXPECT_EQ(client.right, 490);
  EXPECT_EQ(client.bottom, 364);
  EXPECT_EQ(WindowText(form.Handle()), "Host Finger Print");
}

TEST_F(TFormTest, FirstShowCentresOnDesktopAndRaisesOnShowBeforeVisible) {
  TForm form;
  form.SetClientSize(490, 364);
  SetWindowPos(form.Handle(), nullptr, 3, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  bool visibleInOnShow = true;
  int shows = 0;
  form.OnShow = [&](TObject* sender) {
    EXPECT_EQ(sender, &form);
    visibleInOnShow = IsWindowVisible(form.Handle()) != 0;
    ++shows;
  };
  form.Show();
  EXPECT_EQ(shows, 1);
  EXPECT_FALSE(visibleInOnShow);
  EXPECT_TRUE(IsWindowVisible(form.Handle()));
  RECT rect;
  GetWindowRect(form.Handle(), &rect);
  const int desktopX = GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN) / 2;
  const int desktopY = GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN) / 2;
  EXPECT_NEAR((rect.left + rect.right) / 2, desktopX, 1);
  EXPECT_NEAR((rect.top + rect.bottom) / 2, desktopY, 1);
}

TEST_F(TFormTest, FormAndControlsUseTahomaEightPoint) {
  TForm form;
  TButton* button = form.Add<TButton>();
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(button->Handle(), WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  LOGFONTW logFont;
  ASSERT_EQ(GetObjectW(font, sizeof(logFont), &logFont), static_cast<int>(sizeof(logFont)));
  EXPECT_EQ(logFont.lfHeight, -11);
  EXPECT_STREQ(logFont.lfFaceName, L"Tahoma");
}

TEST_F(TFormTest, SetFontReachesExistingControls) {
  TForm form;
  TButton* button = form.Add<TButton>();
  form.SetFont("Courier New", -20);
  LOGFONTW logFont;
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(button->Handle(), WM_GETFONT, 0, 0));
  ASSERT_EQ(GetObjectW(font, sizeof(logFont), &logFont), static_cast<int>(sizeof(logFont)));
  EXPECT_EQ(logFont.lfHeight, -20);
  EXPECT_STREQ(logFont.lfFaceName, L"Courier New");
}

TEST_F(TFormTest, ExceptionsStopAtTheWindowProcedure) {
  ThrowingForm form;
  EXPECT_EQ(SendMessageW(form.Handle(), kThrowStd, 0, 0), 0);
  EXPECT_EQ(SendMessageW(form.Handle(), kThrowOther, 0, 0), 0);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], "handler failed");
  EXPECT_EQ(shown[1], "");  // not an exception: shown with an empty message
  // The form still works after both.
  SendMessageW(form.Handle(), kRecord, 0, 0);
  EXPECT_EQ(form.passedOn, std::vector<UINT>{kRecord});
}

TEST_F(TFormTest, ButtonClickRaisesOnClickWithTheButton) {
  TForm form;
  TButton* button = form.Add<TButton>();
  TButton* other = form.Add<TButton>();
  button->SetBounds(0, 0, 75, 25);  // a click lands inside the button
  other->SetBounds(80, 0, 75, 25);
  std::vector<TObject*> senders;
  button->OnClick = [&](TObject* sender) { senders.push_back(sender); };
  other->OnClick = [&](TObject* sender) { senders.push_back(sender); };
  SendMessageW(other->Handle(), BM_CLICK, 0, 0);
  SendMessageW(button->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(senders, (std::vector<TObject*>{other, button}));
  // Enter and Escape arrive as IDOK / IDCANCEL without a control: ignored.
  SendMessageW(form.Handle(), WM_COMMAND, IDOK, 0);
  SendMessageW(form.Handle(), WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(senders.size(), 2u);
}

TEST_F(TFormTest, AnchorsFollowAResize) {
  struct Case {
    TAnchors anchors;
    RECT expected;  // after growing the client area by 30 x 20
  };
  const Case cases[] = {
      {akLeft | akTop, {8, 46, 482, 321}},
      {akLeft | akTop | akRight | akBottom, {8, 46, 512, 341}},
      {akRight | akBottom, {38, 66, 512, 341}},
      {akLeft | akTop | akRight, {8, 46, 512, 321}},
  };
  for (const Case& c : cases) {
    TForm form;
    form.SetClientSize(490, 364);
    TMemo* memo = form.Add<TMemo>();
    memo->SetBounds(8, 46, 474, 275);
    memo->SetAnchors(c.anchors);
    form.SetClientSize(520, 384);
    const RECT r = ChildRect(memo->Handle());
    EXPECT_EQ(r.left, c.expected.left) << "anchors " << c.anchors;
    EXPECT_EQ(r.top, c.expected.top) << "anchors " << c.anchors;
    EXPECT_EQ(r.right, c.expected.right) << "anchors " << c.anchors;
    EXPECT_EQ(r.bottom, c.expected.bottom) << "anchors " << c.anchors;
  }
}

TEST_F(TFormTest, TabOrderDecidesFocusOrderNotCreationOrder) {
  TForm form;
  TButton* a = form.Add<TButton>();
  TButton* b = form.Add<TButton>();
  TButton* c = form.Add<TButton>();
  TButton* none = form.Add<TButton>();
  c->SetTabOrder(0);
  a->SetTabOrder(1);
  b->SetTabOrder(2);
  EXPECT_EQ(GetWindowLongW(none->Handle(), GWL_STYLE) & WS_TABSTOP, 0);
  HWND first = GetNextDlgTabItem(form.Handle(), nullptr, FALSE);
  EXPECT_EQ(first, c->Handle());
  EXPECT_EQ(GetNextDlgTabItem(form.Handle(), first, FALSE), a->Handle());
  EXPECT_EQ(GetNextDlgTabItem(form.Handle(), a->Handle(), FALSE), b->Handle());
}

// The focused memo draws a focus frame: given the focus before the first
// paint, it is drawn once, not once without and again with the frame.
class PaintWatchingForm : public TForm {
 public:
  std::vector<HWND> focusAtPaint;

 protected:
  void WndProc(TMessage& message) override {
    if (message.Msg == WM_PAINT) focusAtPaint.push_back(GetFocus());
    TForm::WndProc(message);
  }
};

TEST_F(TFormTest, ShowFocusesTheFirstControlBeforeTheFirstPaint) {
  PaintWatchingForm form;
  TButton* button = form.Add<TButton>();
  TMemo* memo = form.Add<TMemo>();
  memo->SetTabOrder(0);
  button->SetTabOrder(1);
  form.Show();
  EXPECT_EQ(GetFocus(), memo->Handle());
  ASSERT_FALSE(form.focusAtPaint.empty());
  EXPECT_EQ(form.focusAtPaint.front(), memo->Handle());
}

TEST_F(TFormTest, ScreenCursorOverridesWindowsWhileSet) {
  TForm form;
  form.Show();
  const LPARAM overClient = MAKELPARAM(HTCLIENT, WM_MOUSEMOVE);
  Screen->SetCursor(crHourGlass);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
  SetCursor(nullptr);
  EXPECT_EQ(SendMessageW(form.Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(form.Handle()), overClient), TRUE);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
  Screen->SetCursor(crDefault);
  EXPECT_EQ(Screen->Cursor(), crDefault);
  SetCursor(nullptr);
  SendMessageW(form.Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(form.Handle()), overClient);
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
}

TEST_F(TFormTest, CreateFormRaisesOnCreateAndClosingTheMainFormEndsRun) {
  struct CountingForm : TForm {
    CountingForm() {
      OnCreate = [this](TObject*) { ++creates; };
    }
    int creates = 0;
  };
  CountingForm* main = nullptr;
  application.CreateForm(main);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(application.MainForm(), main);
  EXPECT_EQ(main->creates, 1);
  CountingForm* second = nullptr;
  application.CreateForm(second);
  EXPECT_EQ(application.MainForm(), main);

  // Closing the second form does not end the loop; closing the main one does.
  PostMessageW(second->Handle(), WM_CLOSE, 0, 0);
  PostMessageW(main->Handle(), WM_CLOSE, 0, 0);
  application.Run();  // returns only once the quit message arrives
  EXPECT_EQ(main->Handle(), nullptr);
  EXPECT_EQ(second->Handle(), nullptr);
  EXPECT_FALSE(shown.size());
}

TEST_F(TFormTest, MainFormOnTaskBarGivesTheMainFormItsOwnButton) {
  application.SetMainFormOnTaskBar(true);
  TForm* main = nullptr;
  application.CreateForm(main);
  EXPECT_NE(GetWindowLongW(main->Handle(), GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
}

}  // namespace
