// The Input facade over the installed InputState.
#include "engine/input/input.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "input_state.h"

namespace engine {

namespace {
// Answers the static Input queries from the InputState that the current engine's InputFacade
// points at; no device is polled here. An InputSystem installs that state and refreshes it once
// per poll, while ResetInputAxes and SetScreenSize change it in between. S() looks it up on each
// call, and the queries fall back to a neutral value when it is null. Key codes are also mapped to
// names and back, and keys and stick are combined into the raw axis values that the system smooths
// for GetAxis.
InputState* S() {
  InputFacade* f = Engine::CurrentContext<InputFacade>();
  return f ? f->state : nullptr;
}
// std::bitset's operator[] does no bounds check, so key queries must pass this test first. It
// refuses None (0) and Count (320), leaving 1 to 319.
bool ValidKey(KeyCode k) { return static_cast<int>(k) > 0 && static_cast<int>(k) < InputState::kKeys; }
bool ValidButton(int b) { return b >= 0 && b < InputState::kButtons; }

const std::pair<KeyCode, const char*> kNamedKeys[] = {
    {KeyCode::Backspace, "Backspace"}, {KeyCode::Tab, "Tab"},       {KeyCode::Return, "Return"},
    {KeyCode::Pause, "Pause"},         {KeyCode::Escape, "Escape"}, {KeyCode::Space, "Space"},
    {KeyCode::Delete, "Delete"},       {KeyCode::KeypadEnter, "KeypadEnter"},
    {KeyCode::UpArrow, "UpArrow"},     {KeyCode::DownArrow, "DownArrow"},
    {KeyCode::RightArrow, "RightArrow"}, {KeyCode::LeftArrow, "LeftArrow"},
    {KeyCode::Insert, "Insert"},       {KeyCode::Home, "Home"},     {KeyCode::End, "End"},
    {KeyCode::PageUp, "PageUp"},       {KeyCode::PageDown, "PageDown"},
    {KeyCode::RightShift, "RightShift"}, {KeyCode::LeftShift, "LeftShift"},
    {KeyCode::RightControl, "RightControl"}, {KeyCode::LeftControl, "LeftControl"},
    {KeyCode::RightAlt, "RightAlt"},   {KeyCode::LeftAlt, "LeftAlt"}, {KeyCode::Menu, "Menu"},
};
}  // namespace

const char* TouchPhaseName(TouchPhase p) {
  switch (p) {
    case TouchPhase::Began: return "Began";
    case TouchPhase::Moved: return "Moved";
    case TouchPhase::Stationary: return "Stationary";
    case TouchPhase::Ended: return "Ended";
    case TouchPhase::Canceled: return "Canceled";
  }
  return "?";
}

const char* KeyCodeName(KeyCode k) {
  // One string per key code, filled the first time that code is asked for. The array is static, so
  // returned pointers stay valid after the call, which EnumNames::list() relies on.
  static std::string names[InputState::kKeys];
  int v = static_cast<int>(k);
  if (!ValidKey(k)) return "None";
  std::string& n = names[v];
  if (n.empty()) {
    // Codes in a run are computed: 97 gives "A", 49 gives "Alpha1", 258 gives "Keypad2" and 282
    // gives "F1". The rest are searched for in kNamedKeys.
    if (v >= 'a' && v <= 'z') n = std::string(1, static_cast<char>(v - 'a' + 'A'));
    else if (v >= '0' && v <= '9') n = "Alpha" + std::string(1, static_cast<char>(v));
    else if (v >= 256 && v <= 265) n = "Keypad" + std::to_string(v - 256);
    else if (v >= 282 && v <= 293) n = "F" + std::to_string(v - 281);
    else
      for (auto& [key, name] : kNamedKeys)
        if (key == k) n = name;
    if (n.empty()) n = "None";
  }
  return n.c_str();
}

KeyCode KeyCodeFromName(std::string_view name) {
  // "None" must be answered before the loop: unnamed codes report that name too, so the search
  // would return the first of them instead of 0. Matching is case-sensitive.
  if (name.empty() || name == "None") return KeyCode::None;
  for (int v = 1; v < InputState::kKeys; ++v)
    if (name == KeyCodeName(static_cast<KeyCode>(v))) return static_cast<KeyCode>(v);
  return KeyCode::None;
}

}  // namespace engine

const std::vector<std::pair<const char*, long long>>& engine::EnumNames<engine::KeyCode>::list() {
  static const std::vector<std::pair<const char*, long long>> names = [] {
    std::vector<std::pair<const char*, long long>> l;
    for (int v = 0; v < engine::InputState::kKeys; ++v) {
      const char* n = engine::KeyCodeName(static_cast<engine::KeyCode>(v));
      // Code 0 is the one entry allowed to be called "None"; unnamed codes are left out so that
      // the name does not stand for several values.
      if (v == 0 || std::string_view(n) != "None") l.emplace_back(n, v);
    }
    return l;
  }();
  return names;
}

namespace engine {

int Input::touchCount() { return S() ? static_cast<int>(S()->touches.size()) : 0; }

Touch Input::GetTouch(int index) {
  if (!S() || index < 0 || index >= static_cast<int>(S()->touches.size())) {
    Log::Error("Input.GetTouch: index {} out of range (touchCount {})", index, touchCount());
    return {};
  }
  return S()->touches[index];
}

bool Input::touchSupported() { return S() && S()->touchSupported; }
bool Input::mousePresent() { return S() && S()->mousePresent; }

bool Input::GetMouseButtonDown(int b) { return S() && ValidButton(b) && S()->buttonDown[b]; }
bool Input::GetMouseButton(int b) { return S() && ValidButton(b) && S()->buttonHeld[b]; }
bool Input::GetMouseButtonUp(int b) { return S() && ValidButton(b) && S()->buttonUp[b]; }
Vector3 Input::mousePosition() { return S() ? Vector3(S()->mousePos, 0.0f) : Vector3(0); }
Vector2 Input::mouseScrollDelta() { return S() ? S()->scroll : Vector2(0); }

bool Input::GetKeyDown(KeyCode k) { return S() && ValidKey(k) && S()->keyDown[static_cast<int>(k)]; }
bool Input::GetKey(KeyCode k) { return S() && ValidKey(k) && S()->keyHeld[static_cast<int>(k)]; }
bool Input::GetKeyUp(KeyCode k) { return S() && ValidKey(k) && S()->keyUp[static_cast<int>(k)]; }
bool Input::anyKey() { return S() && (S()->keyHeld.any() || S()->buttonHeld.any()); }
bool Input::anyKeyDown() { return S() && (S()->keyDown.any() || S()->buttonDown.any()); }

namespace {
// One stick axis after the dead zone: 0 inside it, then rising linearly to 1 at full tilt.
float StickAxis(float v) {
  // A NaN would fail the dead-zone comparison below and come out as NaN, so non-finite input reads
  // as a stick at rest.
  if (!std::isfinite(v)) return 0;
  const float a = std::fabs(v);
  if (a <= Input::kStickDeadZone) return 0;
  // With a dead zone of 0.2, a tilt of 0.6 gives (0.6 - 0.2) / 0.8 = 0.5, and -0.6 gives -0.5
  // because copysign restores the direction.
  return std::copysign(std::min(1.0f, (a - Input::kStickDeadZone) / (1.0f - Input::kStickDeadZone)), v);
}
float RawHorizontal(const InputState& s) {
  bool l = s.keyHeld[static_cast<int>(KeyCode::LeftArrow)] || s.keyHeld[static_cast<int>(KeyCode::A)];
  bool r = s.keyHeld[static_cast<int>(KeyCode::RightArrow)] || s.keyHeld[static_cast<int>(KeyCode::D)];
  // Opposite keys held together cancel to 0, and that 0 is returned without asking the stick.
  if (l || r) return (r ? 1.0f : 0.0f) - (l ? 1.0f : 0.0f);
  return StickAxis(s.stick.x);
}
float RawVertical(const InputState& s) {
  bool d = s.keyHeld[static_cast<int>(KeyCode::DownArrow)] || s.keyHeld[static_cast<int>(KeyCode::S)];
  bool u = s.keyHeld[static_cast<int>(KeyCode::UpArrow)] || s.keyHeld[static_cast<int>(KeyCode::W)];
  if (d || u) return (u ? 1.0f : 0.0f) - (d ? 1.0f : 0.0f);
  return StickAxis(s.stick.y);
}
float ReadAxis(std::string_view name, bool raw) {
  InputState* s = S();
  if (!s) return 0;
  // The raw value is worked out at the time of the call; the smoothed one was stored by
  // InputSystem::EndFrame, so repeated GetAxis calls do not advance it.
  if (name == "Horizontal") return raw ? RawHorizontal(*s) : s->horizontal;
  if (name == "Vertical") return raw ? RawVertical(*s) : s->vertical;
  if (name == "Mouse X") return s->mouseDelta.x * 0.1f;
  if (name == "Mouse Y") return s->mouseDelta.y * 0.1f;
  if (name == "Mouse ScrollWheel") return s->scroll.y;
  // insert() reports true just for a name not yet in the set, so a query repeated every frame logs
  // once per InputState.
  if (s->unknownAxesLogged.insert(std::string(name)).second)
    Log::Error("Input.GetAxis: unknown axis \"{}\" (known: Horizontal, Vertical, Mouse X, Mouse Y, Mouse ScrollWheel)", name);
  return 0;
}
}  // namespace

float Input::GetAxis(std::string_view n) { return ReadAxis(n, false); }
float Input::GetAxisRaw(std::string_view n) { return ReadAxis(n, true); }
Vector2 Input::stickPosition() { return S() ? S()->stick : Vector2(0); }

namespace {
}  // namespace
// The flag sits in InputFacade, not InputState, so it works without an InputSystem. The press
// queries here do not look at it; callers have to ask pointerCaptured() themselves.
void Input::SetPointerCaptured(bool captured) {
  if (InputFacade* f = Engine::CurrentContext<InputFacade>()) f->pointerCaptured = captured;
}
bool Input::pointerCaptured() {
  InputFacade* f = Engine::CurrentContext<InputFacade>();
  return f && f->pointerCaptured;
}

// Also used by the system after the focus is lost, so it must not touch the touch list.
void Input::ResetInputAxes() {
  InputState* s = S();
  if (!s) return;
  s->keyHeld.reset();
  // Releases waiting for the next frame must go too, or BeginFrame would still report them as ups.
  // With the held bits clear, a release that arrives later is ignored, so keys dropped here give
  // no up event.
  s->keyReleasePending.reset();
  s->buttonHeld.reset();
  s->buttonReleasePending.reset();
  s->horizontal = s->vertical = 0;
  s->stick = Vector2(0);
  s->mouseDelta = Vector2(0);
}

Vector2Int Input::screenSize() { return S() ? Vector2Int(S()->screenW, S()->screenH) : Vector2Int(540, 960); }
void Input::SetScreenSize(int w, int h) {
  if (!S()) return;
  if (w <= 0 || h <= 0) {
    Log::Warning("Input.SetScreenSize: ignored size {}x{}", w, h);
    return;
  }
  S()->screenW = w;
  S()->screenH = h;
}

}  // namespace engine
