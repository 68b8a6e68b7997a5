// The Screen facade: the size of what the game draws into, in pixels, its density and the safe
// area (the part not covered by a notch or rounded corners).
//
// Rules:
//  - width()/height() are the drawable size in pixels (high-DPI windows report their real
//    pixels). The render system refreshes them from the window every frame; headless runs keep
//    the size given with SetSize (the runner's `--window WxH`; default 540 x 960).
//  - safeArea() is a Rect in pixels with its origin at the lower-left corner (y up), clipped to
//    the screen. It is the whole screen unless set by setSafeArea (tests) or by the setting
//    "screen.safeArea" = [x, y, w, h] (the simulated notch); a malformed setting is logged and
//    ignored. Resizing keeps an explicit safe area (clipped) and re-applies the setting.
//  - dpi() is the display density (96 when unknown or headless).
#pragma once

#include <cstdint>

#include "engine/math/math.h"

namespace engine {

class Screen {
 public:
  static int width();
  static int height();
  static float dpi();
  static Rect safeArea();

  // Headless runs and tests: the screen size in pixels (values < 1 are refused with a log line).
  static void SetSize(int width, int height);
  static void setDpi(float dpi);
  // An explicit safe area (pixels, lower-left origin); ResetSafeArea goes back to the setting or
  // the whole screen.
  static void setSafeArea(const Rect& area);
  static void ResetSafeArea();
  // Reads "screen.safeArea" from the current engine's settings (the render system calls it).
  static void ApplySafeAreaSetting();
  // Grows by one whenever the size or safe area changes (layout code compares it).
  static uint32_t version();
};

}  // namespace engine
