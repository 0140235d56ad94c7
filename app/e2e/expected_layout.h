// Where the fingerprint window's parts are, in client pixels, at 100 % and
// 150 % display scale, for the tests that look at it from inside and from
// outside. The 96 DPI figures are the design; the 144 DPI ones are each
// design figure times 1.5, rounded half away from zero as MulDiv rounds
// (275 * 1.5 = 412.5 -> 413, font height -11 * 1.5 = -16.5 -> -17).
#ifndef TALLYVAR_APP_E2E_EXPECTED_LAYOUT_H_
#define TALLYVAR_APP_E2E_EXPECTED_LAYOUT_H_

#include <cstdlib>

struct ExpectedPlace {
  const char* name;
  int left, top, width, height;
  bool visible;
};

struct ExpectedLayout {
  int dpi;
  int clientWidth, clientHeight;
  ExpectedPlace image, memo, collect, done;
  int labelLeft, labelTop;
  int fontHeight;  // LOGFONT height: negative, the characters' height
  int iconSize;
};

inline const ExpectedLayout* ExpectedLayoutAt(int dpi) {
  static const ExpectedLayout layouts[] = {
      {96, 490, 364, {"Image1", 8, 8, 32, 32, true}, {"MMemo", 8, 46, 474, 275, true},
       {"BCollect", 8, 327, 170, 25, false}, {"BDone", 407, 331, 75, 25, true}, 46, 27, -11, 32},
      {144, 735, 546, {"Image1", 12, 12, 48, 48, true}, {"MMemo", 12, 69, 711, 413, true},
       {"BCollect", 12, 491, 255, 38, false}, {"BDone", 611, 497, 113, 38, true}, 69, 41, -17, 48},
  };
  for (const ExpectedLayout& layout : layouts) {
    if (layout.dpi == dpi) return &layout;
  }
  return nullptr;
}

// The display's DPI that the test run set up (app/e2e/gui-run --dpi); 96
// when it set none.
inline int TestDisplayDpi() {
  const char* dpi = std::getenv("TALLYVAR_GUI_DPI");
  return dpi != nullptr && *dpi != '\0' ? std::atoi(dpi) : 96;
}

#endif  // TALLYVAR_APP_E2E_EXPECTED_LAYOUT_H_
