// The Input facade: touches, mouse, keys and named axes as they stand this frame.
//
// The state is refreshed once per frame by the InputSystem (module.h) in the input phase, before
// any component runs, so every caller in a frame sees the same values. Rules:
//   - A touch is Began on the frame its finger went down, Moved on frames it moved, Stationary on
//     frames it did not, and Ended (or Canceled) on the frame it lifted; it is gone the frame
//     after. A finger that goes down and up within one frame still shows Began on that frame and
//     Ended on the next, so a quick tap is never lost.
//   - GetMouseButtonDown / GetMouseButtonUp are true on exactly one frame each; GetMouseButton is
//     true from the down frame through the frame before the up frame.
//     Buttons: 0 left, 1 right, 2 middle. Keys follow the same rule.
//   - Positions are pixels with the origin at the lower-left corner of the screen (y up), the way
//     screen points are measured everywhere in the engine.
//   - Axes: "Horizontal" (left/right arrows, A/D) and "Vertical" (down/up arrows, S/W) give -1..1;
//     for keys GetAxisRaw returns -1, 0 or 1, GetAxis moves toward the raw value at 3 units a second
//     (back to 0 at 3 a second, snapping to 0 when the direction reverses). A game controller's
//     left stick drives the same two axes while no key of the axis is held: its position outside
//     a dead zone of kStickDeadZone, rescaled so that the edge of the dead zone reads 0 and full
//     tilt 1 (GetAxisRaw gives that analog value; GetAxis follows it as it does the keys).
//     stickPosition() is the stick as the controller reports it, before the dead zone. "Mouse X" / "Mouse Y"
//     are the pointer movement of this frame in pixels times 0.1; "Mouse ScrollWheel" is the
//     vertical scroll of this frame. An unknown axis name logs an error once and reads 0.
//   - Escape is also the phone's back key.
// Without an InputSystem every query reads "nothing pressed".
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/object.h"  // reflect.h needs Object complete
#include "engine/core/reflect.h"
#include "engine/math/math.h"

namespace engine {

enum class TouchPhase : uint8_t { Began, Moved, Stationary, Ended, Canceled };
const char* TouchPhaseName(TouchPhase p);

struct Touch {
  int fingerId = 0;
  Vector2 position{0};       // pixels, origin lower-left
  Vector2 rawPosition{0};    // where the finger went down
  Vector2 deltaPosition{0};  // movement since the previous frame
  float deltaTime = 0;       // seconds since the previous change of this touch
  int tapCount = 1;
  TouchPhase phase = TouchPhase::Began;
};

// Key codes. Letters and digits use their ASCII values; the rest follow the usual desktop numbering.
enum class KeyCode : int {
  None = 0,
  Backspace = 8,
  Tab = 9,
  Return = 13,
  Pause = 19,
  Escape = 27,  // also the phone's back key
  Space = 32,
  Alpha0 = 48, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  A = 97, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Delete = 127,
  Keypad0 = 256, Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9,
  KeypadEnter = 271,
  UpArrow = 273,
  DownArrow = 274,
  RightArrow = 275,
  LeftArrow = 276,
  Insert = 277,
  Home = 278,
  End = 279,
  PageUp = 280,
  PageDown = 281,
  F1 = 282, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  RightShift = 303,
  LeftShift = 304,
  RightControl = 305,
  LeftControl = 306,
  RightAlt = 307,
  LeftAlt = 308,
  Menu = 319,
  Count = 320,  // not a key: the size of the key tables
};
// "Space", "A", "LeftArrow", ...; "None" for an unnamed value. KeyCodeFromName returns None for
// an unknown name (content files name keys this way).
const char* KeyCodeName(KeyCode k);
KeyCode KeyCodeFromName(std::string_view name);

class Input {
 public:
  // Touches of this frame, in the order the fingers went down.
  static int touchCount();
  static Touch GetTouch(int index);  // an out-of-range index logs an error and returns a default touch
  static bool touchSupported();
  static bool mousePresent();

  static bool GetMouseButtonDown(int button);
  static bool GetMouseButton(int button);
  static bool GetMouseButtonUp(int button);
  static Vector3 mousePosition();   // (x, y, 0) pixels, origin lower-left
  static Vector2 mouseScrollDelta(); // this frame; y > 0 scrolls up

  static bool GetKeyDown(KeyCode key);
  static bool GetKey(KeyCode key);
  static bool GetKeyUp(KeyCode key);
  static bool anyKey();      // any key or mouse button held
  static bool anyKeyDown();  // any key or mouse button went down this frame

  static float GetAxis(std::string_view axisName);
  static float GetAxisRaw(std::string_view axisName);
  // The left stick of the game controller moved last, -1..1 each way, y up; (0, 0) with none.
  static Vector2 stickPosition();
  static constexpr float kStickDeadZone = 0.2f;
  // Clears held keys, buttons and axes (e.g. after the window lost focus).
  static void ResetInputAxes();
  // While captured (a full-screen ad or a host dialog is up), the interface under it ignores new
  // presses; the layer that covers the screen sets it every frame.
  static void SetPointerCaptured(bool captured);
  static bool pointerCaptured();

  // Size of the screen in pixels that touch coordinates are scaled to (set by the window
  // backend from the real window; tests and headless runs may set it).
  static Vector2Int screenSize();
  static void SetScreenSize(int width, int height);
};

}  // namespace engine

// Content files name keys ("m_keyCode": "J", "Escape", "Alpha1"); integers are accepted too.
template <>
struct engine::EnumNames<engine::KeyCode> {
  static constexpr bool defined = true;
  static constexpr bool flags = false;
  static const std::vector<std::pair<const char*, long long>>& list();
};
