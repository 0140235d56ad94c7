// Dots per inch of a window's display, and the frame calls that depend on
// it. The per-window calls exist only on newer Windows (10 version 1607 and
// later), so they are looked up at run time; where they are missing (older
// Windows, and Wine, which has one DPI for every window) the screen's
// LOGPIXELSY stands in.
#ifndef TALLYVAR_APP_FORMS_DPI_H_
#define TALLYVAR_APP_FORMS_DPI_H_

#include <windows.h>

// The DPI a layout is designed at: 100 % scale.
const int kDesignDpi = USER_DEFAULT_SCREEN_DPI;  // 96

// The DPI of the display `window` is on, as this process sees it: 96 for a
// process the system scales as a bitmap.
int WindowDpi(HWND window);

// AdjustWindowRectEx with the frame metrics of `dpi`.
void AdjustFrameRect(RECT* rect, DWORD style, DWORD exStyle, int dpi);

// GetSystemMetrics as at `dpi`.
int SystemMetricForDpi(int index, int dpi);

// For a window created by a per-monitor (version 1) aware process: asks the
// system to scale the caption and borders as the window moves between
// displays. Must be called while the window handles WM_NCCREATE; a no-op
// where the call does not exist or is not needed.
void EnableNonClientScaling(HWND window);

#endif  // TALLYVAR_APP_FORMS_DPI_H_
