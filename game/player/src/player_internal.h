// Small helpers shared by the files of the character controller.
#pragma once

#include "engine/core/object.h"
#include "engine/input/input.h"
#include "engine/math/math.h"

namespace game::player_detail {

// The primary pointer: finger 0 on a touch device, the left mouse button elsewhere.
inline bool PrimaryDown() {
  if (engine::Input::touchSupported()) {
    for (int i = 0; i < engine::Input::touchCount(); ++i) {
      engine::Touch t = engine::Input::GetTouch(i);
      if (t.fingerId == 0) return t.phase == engine::TouchPhase::Began;
    }
    return false;
  }
  return engine::Input::GetMouseButtonDown(0);
}

inline bool PrimaryHeld() {
  if (engine::Input::touchSupported()) {
    for (int i = 0; i < engine::Input::touchCount(); ++i) {
      engine::Touch t = engine::Input::GetTouch(i);
      if (t.fingerId == 0)
        return t.phase == engine::TouchPhase::Began || t.phase == engine::TouchPhase::Moved ||
               t.phase == engine::TouchPhase::Stationary;
    }
    return false;
  }
  return engine::Input::GetMouseButton(0);
}

inline engine::Vector3 PrimaryPosition() {
  if (engine::Input::touchSupported()) {
    for (int i = 0; i < engine::Input::touchCount(); ++i) {
      engine::Touch t = engine::Input::GetTouch(i);
      if (t.fingerId == 0) return engine::Vector3(t.position, 0);
    }
    return engine::Vector3(0);
  }
  return engine::Input::mousePosition();
}

// The component of type T on `o` or its nearest parent.
template <typename T>
T* InParents(engine::Object* o) {
  return o ? o->GetComponentInParent<T>() : nullptr;
}

}  // namespace game::player_detail
