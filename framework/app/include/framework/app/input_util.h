// Touch and mouse queries that read the same on touch devices and mouse devices. A device is a
// touch device when the engine reports touch input as supported. "No touch" is a touch whose
// finger id is -1.
#pragma once

#include <initializer_list>
#include <vector>

#include "engine/input/input.h"

namespace framework {

class InputUtil {
 public:
  static engine::Touch NoTouch();
  static engine::Touch GetFirstTouch(engine::TouchPhase phase, bool ignorePointerOverUI);
  static engine::Touch GetTouchWithFingerId(int fingerId, bool isIgnorePointerOverUI,
                                            const std::vector<engine::TouchPhase>& phases);
  static bool GetTouchBeganScreenPoint(bool isIgnorePointerOverUI, engine::Vector3& screenPoint, int& fingerId);
  static bool IsPointerOverUI(int fingerId);
  static bool GetPressScreenPoint(bool isIgnorePointerOverUI, engine::Vector3& screenPoint, int& fingerId);
  static bool IsTouchUp(int fingerId);
  static engine::Vector2 GetSlideScreenDeltaPosition();
};

}  // namespace framework
