// Pointer events of the interface: the handler interfaces components implement, the data each
// call receives, and the EventSystem facade (current selection, "is a pointer over the
// interface").
//
// Rules (UiSystem applies them once per frame, in the interface phase):
// - Each pointer (the mouse, id -1, and every touch by finger id) is raycast through the active
//   canvases front to back: screen-space canvases first (higher sortingOrder first), then the
//   world-space ones where the camera ray meets their plane (nearer first); inside a canvas the
//   later-drawn graphic first. The first graphic hit (raycast target on, inside its rect and its
//   masks, alpha test passed, no canvas group above it with blocksRaycasts off) is the pointer's
//   target.
// - A handler is looked up from the target upwards: the first object with an active, enabled
//   component implementing the interface receives the call.
// - Press: OnPointerDown. Release: OnPointerUp on the pressed object, then OnPointerClick if the
//   click handler under the pointer is still the pressed one and no drag took the pointer.
// - Drag: once the pointer has moved 10 pixels from where it was pressed, the drag handler found
//   from the press target gets OnBeginDrag, then OnDrag per move, then OnEndDrag on release.
// - Selection: a press whose target has an interactable Selectable (Button, ...) selects it; a
//   press anywhere else (on a non-selectable element or on nothing) clears the selection.
#pragma once

#include <cstdint>

#include "engine/math/math.h"

namespace engine {
class Object;
}

namespace engine::ui {

inline constexpr int kMousePointerId = -1;

struct PointerEventData {
  int pointerId = kMousePointerId;
  Vector2 position{0};       // screen pixels, origin lower-left
  Vector2 delta{0};          // since the last frame
  Vector2 pressPosition{0};
  Object* pointerCurrentRaycast = nullptr;  // the graphic's object under the pointer now
  Object* pointerPress = nullptr;           // the object that took the press (click or down handler)
  Object* pointerDrag = nullptr;            // the object that takes drag calls
  bool dragging = false;
  bool eligibleForClick = false;
  int clickCount = 0;
};

class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& e) = 0;
};
class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& e) = 0;
};
class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& e) = 0;
};
class IBeginDragHandler {
 public:
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& e) = 0;
};
class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& e) = 0;
};
class IEndDragHandler {
 public:
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& e) = 0;
};

// One pointer's state this frame, as the input module reports it.
struct PointerSample {
  int id = kMousePointerId;  // -1 the mouse (left button), >= 0 a finger id
  Vector2 position{0};       // screen pixels, origin lower-left
  bool down = false;         // button held / finger touching
};

// Facade over the running UiSystem (all answers are false/null without one).
class EventSystem {
 public:
  static Object* currentSelectedGameObject();
  static void SetSelectedGameObject(Object* o);
  // Whether the mouse (or the finger `pointerId`) was over an interface element at the last
  // interface update.
  static bool IsPointerOverGameObject();
  static bool IsPointerOverGameObject(int pointerId);
  // Drag threshold in screen pixels (10 by default).
  static float pixelDragThreshold();
  static void setPixelDragThreshold(float px);
};

}  // namespace engine::ui
