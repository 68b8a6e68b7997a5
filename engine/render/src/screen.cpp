/*
 * Holds the size, dpi and safe area of the screen in one ScreenState that ModuleState hands out,
 * so the static methods share it without an instance. Safe-area rectangles are stored as given and
 * cut to the screen on each read, so they follow a later SetSize. Accepted size changes and the
 * safe-area calls raise a version counter that callers can compare to notice a change.
 */
#include "engine/render/screen.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/json.h"
#include "engine/core/module_state.h"

namespace engine {

namespace {
struct ScreenState {
  int width = 540, height = 960;
  float dpi = 96;
  bool explicitArea = false;
  Rect explicitRect;
  bool settingArea = false;
  Rect settingRect;
  uint32_t version = 1;
};
ScreenState& S() { return ModuleState<ScreenState>(); }
// The far edge is clamped from x0 or y0 upwards, so width and height can't go negative. On a
// screen 540 wide, x = 500 with width 100 becomes x = 500 with width 40; a rectangle wholly to the
// right ends with width 0.
Rect ClipToScreen(const Rect& r) {
  float x0 = std::clamp(r.x, 0.0f, static_cast<float>(S().width));
  float y0 = std::clamp(r.y, 0.0f, static_cast<float>(S().height));
  float x1 = std::clamp(r.x + r.width, x0, static_cast<float>(S().width));
  float y1 = std::clamp(r.y + r.height, y0, static_cast<float>(S().height));
  return Rect(x0, y0, x1 - x0, y1 - y0);
}
}  // namespace

int Screen::width() { return S().width; }
int Screen::height() { return S().height; }
float Screen::dpi() { return S().dpi; }
uint32_t Screen::version() { return S().version; }

Rect Screen::safeArea() {
  // A rectangle set from code wins over the one from settings; with neither, the whole screen
  // counts as safe.
  if (S().explicitArea) return ClipToScreen(S().explicitRect);
  if (S().settingArea) return ClipToScreen(S().settingRect);
  return Rect(0, 0, static_cast<float>(S().width), static_cast<float>(S().height));
}

void Screen::SetSize(int width, int height) {
  if (width < 1 || height < 1) {
    Log::Warning("Screen: refused size {}x{} (both must be at least 1 pixel)", width, height);
    return;
  }
  if (width == S().width && height == S().height) return;
  S().width = width;
  S().height = height;
  ++S().version;
}

void Screen::setDpi(float dpi) {
  if (dpi > 0) S().dpi = dpi;
}

void Screen::setSafeArea(const Rect& area) {
  S().explicitArea = true;
  S().explicitRect = area;
  ++S().version;
}

void Screen::ResetSafeArea() {
  S().explicitArea = false;
  ++S().version;
}

void Screen::ApplySafeAreaSetting() {
  // Cleared first, so a missing or malformed setting drops the earlier one instead of leaving it
  // in force.
  S().settingArea = false;
  ++S().version;
  Engine* e = Engine::TryGet();
  if (!e || !e->settings().Has("screen.safeArea")) return;
  nlohmann::json j;
  if (const nlohmann::json* p = e->settings().GetJson("screen.safeArea")) j = *p;
  // The setting may be an array or a string holding JSON text. With exceptions off, bad text
  // yields a discarded value, which then fails the is_array test.
  if (j.is_string()) j = nlohmann::json::parse(j.get<std::string>(), nullptr, false);
  bool ok = j.is_array() && j.size() == 4;
  float v[4] = {};
  for (size_t i = 0; ok && i < 4; ++i) {
    ok = j[i].is_number();
    if (ok) v[i] = j[i].get<float>();
  }
  if (!ok || v[2] <= 0 || v[3] <= 0) {
    Log::Warning("Screen: setting screen.safeArea must be [x, y, width, height] in pixels with a positive size; ignored");
    return;
  }
  S().settingArea = true;
  S().settingRect = Rect(v[0], v[1], v[2], v[3]);
}

}  // namespace engine
