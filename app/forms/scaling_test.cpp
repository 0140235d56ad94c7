// Scaling a form to another DPI: at creation (ScaleForPPI) and when the
// window moves to a display of another DPI (WM_DPICHANGED).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/forms/dpi.h"
#include "app/forms/tapplication.h"
#include "app/forms/tbutton.h"
#include "app/forms/timage.h"
#include "app/forms/tlabel.h"
#include "app/forms/tmemo.h"
#include "app/testing/forms_testing.h"

namespace {

struct Bounds {
  int left, top, width, height;
  bool operator==(const Bounds& o) const {
    return left == o.left && top == o.top && width == o.width && height == o.height;
  }
};

std::ostream& operator<<(std::ostream& out, const Bounds& b) {
  return out << b.left << "," << b.top << " " << b.width << "x" << b.height;
}

Bounds BoundsOf(const TControl* control) {
  return {control->Left(), control->Top(), control->Width(), control->Height()};
}

SIZE ClientSize(HWND window) {
  RECT client = {0, 0, 0, 0};
  GetClientRect(window, &client);
  return {client.right, client.bottom};
}

int FontHeight(HWND window) {
  LOGFONTW logFont;
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
  if (font == nullptr || GetObjectW(font, sizeof(logFont), &logFont) != static_cast<int>(sizeof(logFont))) return 0;
  return logFont.lfHeight;
}

// The width and height of the icon's bitmap.
SIZE IconSize(HICON icon) {
  ICONINFO info;
  if (icon == nullptr || !GetIconInfo(icon, &info)) return {0, 0};
  BITMAP mask;
  GetObjectW(info.hbmMask, sizeof(mask), &mask);
  DeleteObject(info.hbmMask);
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  // A monochrome icon's mask holds both masks, one above the other.
  return {mask.bmWidth, info.hbmColor != nullptr ? mask.bmHeight : mask.bmHeight / 2};
}

// The width of `text` in the label's font.
int TextWidth(HWND label, const wchar_t* text) {
  HDC dc = GetDC(label);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
  SIZE size = {0, 0};
  GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  return size.cx;
}

// Where everything is at one DPI.
struct Layout {
  int dpi;
  SIZE client;
  Bounds image, memo, button;
  POINT label;
  int fontHeight;
};

const wchar_t kCaption[] = L"Copy the content below to provide the host fingerprint:";

// A form laid out at 96 DPI like the fingerprint window.
class ScalingTest : public ::testing::Test {
 protected:
  ScalingTest() {
    form.SetClientSize(490, 364);
    image = form.Add<TImage>();
    image->SetBounds(8, 8, 32, 32);
    label = form.Add<TLabel>();
    label->SetBounds(46, 27, 270, 13);
    label->SetCaption(FromControlText(kCaption).c_str());
    memo = form.Add<TMemo>();
    memo->SetBounds(8, 46, 474, 275);
    memo->SetAnchors(akLeft | akTop | akRight | akBottom);
    button = form.Add<TButton>();
    button->SetBounds(407, 331, 75, 25);
  }

  void ExpectLayout(const Layout& l) {
    const std::string at = std::to_string(l.dpi) + " DPI";
    EXPECT_EQ(form.PixelsPerInch(), l.dpi) << at;
    const SIZE client = ClientSize(form.Handle());
    EXPECT_EQ(client.cx, l.client.cx) << at;
    EXPECT_EQ(client.cy, l.client.cy) << at;
    EXPECT_EQ(BoundsOf(image), l.image) << at;
    EXPECT_EQ(BoundsOf(memo), l.memo) << at;
    EXPECT_EQ(BoundsOf(button), l.button) << at;
    EXPECT_EQ(label->Left(), l.label.x) << at;
    EXPECT_EQ(label->Top(), l.label.y) << at;
    for (const TControl* control : {static_cast<const TControl*>(label), static_cast<const TControl*>(memo),
                                    static_cast<const TControl*>(button)}) {
      EXPECT_EQ(FontHeight(control->Handle()), l.fontHeight) << at;
    }
    // The label measured again in the new font: never clipped.
    EXPECT_GE(label->Width(), TextWidth(label->Handle(), kCaption)) << at;
    const SIZE icon = IconSize(image->Icon());
    EXPECT_EQ(icon.cx, l.image.width) << at;
    EXPECT_EQ(icon.cy, l.image.height) << at;
  }

  // The window's own icons: the caption's and the task switcher's, the
  // standard sizes (32 and 16 pixels at 96 DPI) scaled.
  void ExpectWindowIcons(int big, int small) {
    const SIZE bigSize = IconSize(reinterpret_cast<HICON>(SendMessageW(form.Handle(), WM_GETICON, ICON_BIG, 0)));
    EXPECT_EQ(bigSize.cx, big);
    const SIZE smallSize = IconSize(reinterpret_cast<HICON>(SendMessageW(form.Handle(), WM_GETICON, ICON_SMALL, 0)));
    EXPECT_EQ(smallSize.cx, small);
  }

  TApplication application;
  TForm form;
  TImage* image;
  TLabel* label;
  TMemo* memo;
  TButton* button;
};

// Each figure is the 96 DPI one times dpi / 96, rounded half away from zero
// as MulDiv rounds (275 * 1.5 = 412.5 -> 413; -11 * 1.5 = -16.5 -> -17).
const Layout kDesign = {96, {490, 364}, {8, 8, 32, 32}, {8, 46, 474, 275}, {407, 331, 75, 25}, {46, 27}, -11};
const Layout kScaled[] = {
    {120, {613, 455}, {10, 10, 40, 40}, {10, 58, 593, 344}, {509, 414, 94, 31}, {58, 34}, -14},
    {144, {735, 546}, {12, 12, 48, 48}, {12, 69, 711, 413}, {611, 497, 113, 38}, {69, 41}, -17},
    {192, {980, 728}, {16, 16, 64, 64}, {16, 92, 948, 550}, {814, 662, 150, 50}, {92, 54}, -22},
};

TEST_F(ScalingTest, ScalingFrom96MultipliesEverySizeAndComesBackExactly) {
  ASSERT_TRUE(image->LoadIconResource(L"MAINICON"));
  ExpectLayout(kDesign);
  for (const Layout& scaled : kScaled) {
    form.ScaleForPPI(scaled.dpi);
    ExpectLayout(scaled);
    ExpectWindowIcons(scaled.image.width, scaled.image.width / 2);
    form.ScaleForPPI(96);
    ExpectLayout(kDesign);
    ExpectWindowIcons(32, 16);
  }
}

TEST_F(ScalingTest, ScalingToTheSameDpiMovesNothing) {
  ASSERT_TRUE(image->LoadIconResource(L"MAINICON"));
  RECT before;
  GetWindowRect(form.Handle(), &before);
  form.ScaleForPPI(96);
  ExpectLayout(kDesign);
  RECT after;
  GetWindowRect(form.Handle(), &after);
  EXPECT_TRUE(EqualRect(&before, &after));
}

TEST_F(ScalingTest, DpiChangeScalesAndTakesTheSuggestedFrame) {
  ASSERT_TRUE(image->LoadIconResource(L"MAINICON"));
  const Layout& to = kScaled[1];  // 144 DPI
  // The frame the system would suggest: at another place, around a client
  // area of the scaled size.
  RECT suggested = {0, 0, to.client.cx, to.client.cy};
  AdjustFrameRect(&suggested, static_cast<DWORD>(GetWindowLongW(form.Handle(), GWL_STYLE)),
                  static_cast<DWORD>(GetWindowLongW(form.Handle(), GWL_EXSTYLE)), form.MonitorPPI());
  OffsetRect(&suggested, 100 - suggested.left, 60 - suggested.top);
  const RECT sent = suggested;
  EXPECT_EQ(SendMessageW(form.Handle(), WM_DPICHANGED, MAKEWPARAM(to.dpi, to.dpi), reinterpret_cast<LPARAM>(&sent)), 0);
  RECT frame;
  GetWindowRect(form.Handle(), &frame);
  EXPECT_TRUE(EqualRect(&frame, &suggested))
      << frame.left << "," << frame.top << "," << frame.right << "," << frame.bottom;
  ExpectLayout(to);
  // The memo's anchors start from the scaled layout: growing the form by
  // 30 x 20 grows the memo by as much.
  form.SetClientSize(to.client.cx + 30, to.client.cy + 20);
  EXPECT_EQ(BoundsOf(memo), (Bounds{to.memo.left, to.memo.top, to.memo.width + 30, to.memo.height + 20}));
}

// The program's icon holds the sizes for 96, 144 and 192 DPI, and each is
// found as drawn (not stretched from another).
TEST(ProgramIconTest, HoldsThirtyTwoFortyEightAndSixtyFourPixels) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC group = FindResourceW(module, L"MAINICON", reinterpret_cast<LPCWSTR>(RT_GROUP_ICON));
  ASSERT_NE(group, nullptr);
  auto* directory = static_cast<BYTE*>(LockResource(LoadResource(module, group)));
  ASSERT_NE(directory, nullptr);
  // GRPICONDIR: reserved, type, count (WORDs), then 14-byte entries that
  // begin with width and height (0 means 256) and end with the icon's id.
  const WORD count = *reinterpret_cast<const WORD*>(directory + 4);
  std::set<int> sizes;
  for (WORD i = 0; i < count; ++i) {
    const BYTE* entry = directory + 6 + 14 * i;
    EXPECT_EQ(entry[0], entry[1]) << "entry " << i;
    sizes.insert(entry[0]);
  }
  EXPECT_EQ(sizes, (std::set<int>{32, 48, 64}));
  for (int size : {32, 48, 64}) {
    const int id = LookupIconIdFromDirectoryEx(directory, TRUE, size, size, LR_DEFAULTCOLOR);
    ASSERT_NE(id, 0) << size;
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), reinterpret_cast<LPCWSTR>(RT_ICON));
    ASSERT_NE(found, nullptr) << size;
    const auto* header = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(module, found)));
    ASSERT_NE(header, nullptr) << size;
    EXPECT_EQ(header->biWidth, size);
    EXPECT_EQ(header->biHeight, 2 * size);  // colour and mask
    EXPECT_EQ(header->biBitCount, 8) << size;
  }
}

// The manifest the program carries (linked into this test as well) declares
// per-monitor DPI awareness, and system awareness for systems that know
// only the older setting, so that the system leaves scaling to the window
// instead of stretching it as a bitmap. Read back as the system reads it
// from the process's activation context: a misspelt element or namespace
// reads as absent. (Wine 8 reports per-monitor awareness even for a program
// whose manifest declares it unaware, so the awareness it reports proves
// nothing about the manifest.)
TEST(ProgramManifestTest, DeclaresPerMonitorDpiAwarenessWithASystemAwareFallback) {
  using QuerySettings = BOOL(WINAPI*)(DWORD, HANDLE, const wchar_t*, const wchar_t*, wchar_t*, SIZE_T, SIZE_T*);
  const auto query = reinterpret_cast<QuerySettings>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "QueryActCtxSettingsW")));
  ASSERT_NE(query, nullptr);
  const struct {
    const wchar_t* space;
    const wchar_t* name;
    const char* value;
  } settings[] = {
      {L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness", "PerMonitorV2, PerMonitor"},
      {L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware", "true"},
  };
  for (const auto& setting : settings) {
    wchar_t value[256];
    for (wchar_t& c : value) c = L'#';
    SIZE_T written = 0;
    ASSERT_TRUE(query(0, nullptr, setting.space, setting.name, value, 256, &written))
        << FromControlText(setting.name) << ": error " << GetLastError();
    EXPECT_EQ(FromControlText(value), setting.value) << FromControlText(setting.name);
  }
}

}  // namespace
