/*
 * Answers questions about touches and the mouse by polling the engine's input on each call, with
 * no state kept between calls. Where a query tells the two apart, the touch list decides if touch
 * is supported, and otherwise the left mouse button stands in as finger 0. A finger id of -1 means
 * nothing was found, so callers check that id or the returned bool before using a position. The
 * optional UI test drops pointers that the event system places over an object.
 */
#include "framework/app/input_util.h"

#include "engine/ui/events.h"

namespace framework {

using engine::Input;
using engine::Touch;
using engine::TouchPhase;
using engine::ui::EventSystem;

Touch InputUtil::NoTouch() {
  Touch t;
  t.fingerId = -1;
  return t;
}

Touch InputUtil::GetFirstTouch(TouchPhase phase, bool ignorePointerOverUI) {
  for (int i = 0; i < Input::touchCount(); ++i) {
    Touch t = Input::GetTouch(i);
    if (t.phase != phase) continue;
    if (ignorePointerOverUI && EventSystem::IsPointerOverGameObject(t.fingerId)) continue;
    return t;
  }
  return NoTouch();
}

// The search ends at the matching finger: if it is over the UI or in a phase not listed, the
// result is NoTouch rather than another touch. An empty phases list accepts every phase.
Touch InputUtil::GetTouchWithFingerId(int fingerId, bool isIgnorePointerOverUI, const std::vector<TouchPhase>& phases) {
  for (int i = 0; i < Input::touchCount(); ++i) {
    Touch t = Input::GetTouch(i);
    if (t.fingerId != fingerId) continue;
    if (isIgnorePointerOverUI && EventSystem::IsPointerOverGameObject(t.fingerId)) return NoTouch();
    if (!phases.empty()) {
      bool ok = false;
      for (TouchPhase p : phases) ok = ok || p == t.phase;
      if (!ok) return NoTouch();
    }
    return t;
  }
  return NoTouch();
}

bool InputUtil::IsPointerOverUI(int fingerId) {
  if (!Input::touchSupported()) return EventSystem::IsPointerOverGameObject();
  for (int i = 0; i < Input::touchCount(); ++i)
    if (Input::GetTouch(i).fingerId == fingerId) return EventSystem::IsPointerOverGameObject(fingerId);
  return false;
}

bool InputUtil::GetTouchBeganScreenPoint(bool isIgnorePointerOverUI, engine::Vector3& screenPoint, int& fingerId) {
  // Both outputs are reset before any early return, so a false result leaves a zero point and
  // finger -1, not values from an earlier call.
  screenPoint = engine::Vector3(0);
  fingerId = -1;
  if (isIgnorePointerOverUI && IsPointerOverUI(0)) return false;
  if (Input::touchSupported()) {
    if (Input::touchCount() > 0) {
      Touch t = Input::GetTouch(0);
      if (t.phase == TouchPhase::Began) {
        fingerId = t.fingerId;
        screenPoint = engine::Vector3(t.position, 0);
        return true;
      }
    }
    return false;
  }
  if (Input::GetMouseButtonDown(0)) {
    fingerId = 0;
    screenPoint = Input::mousePosition();
    return true;
  }
  return false;
}

bool InputUtil::GetPressScreenPoint(bool isIgnorePointerOverUI, engine::Vector3& screenPoint, int& fingerId) {
  screenPoint = engine::Vector3(0);
  fingerId = -1;
  if (isIgnorePointerOverUI && IsPointerOverUI(0)) return false;
  if (Input::touchSupported()) {
    for (int i = 0; i < Input::touchCount(); ++i) {
      Touch t = Input::GetTouch(i);
      // Ended and Canceled touches are passed over, so a finger lifting this frame does not hide
      // another one still held later in the list.
      if (t.phase == TouchPhase::Began || t.phase == TouchPhase::Moved || t.phase == TouchPhase::Stationary) {
        fingerId = t.fingerId;
        screenPoint = engine::Vector3(t.position, 0);
        return true;
      }
    }
    return false;
  }
  if (Input::GetMouseButton(0)) {
    fingerId = 0;
    screenPoint = Input::mousePosition();
    return true;
  }
  return false;
}

bool InputUtil::IsTouchUp(int fingerId) {
  if (!Input::touchSupported()) return !Input::GetMouseButton(0);
  for (int i = 0; i < Input::touchCount(); ++i) {
    Touch t = Input::GetTouch(i);
    if (t.fingerId == fingerId) return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
  }
  // A finger that is no longer listed counts as up, so a caller that missed the frame with the
  // Ended phase still sees the release.
  return true;
}

engine::Vector2 InputUtil::GetSlideScreenDeltaPosition() {
  if (!Input::touchSupported() && !Input::GetMouseButton(0)) return {0, 0};
  return {Input::GetAxis("Mouse X"), Input::GetAxis("Mouse Y")};
}

}  // namespace framework
