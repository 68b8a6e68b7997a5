// On-screen joystick (DirectionInput) and key button with a keyboard fallback (KeyInput).
//
// DirectionInput expects the knob (m_handle) to be a child of the sliding area anchored at its
// centre: the knob is placed through its anchored position, in canvas units. The output is the
// knob's offset from the base centre divided by the travel radius (length 0..1).
// KeyInput follows the button's pressed state, which the interface's pointer handling keeps.
#pragma once

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/reflect.h"
#include "engine/input/input.h"
#include "engine/ui/components.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"

namespace framework {

enum class InputMode { Handle = 0, Automatic = 1 };

class DirectionInput : public engine::Component {
  ENGINE_COMPONENT(DirectionInput)
 public:
  using Mode = InputMode;
  float m_disableAlpha = 0.5f;
  float m_enableAlpha = 1;
  engine::Ref<engine::ui::RectTransform> m_touchableArea;
  engine::Ref<engine::ui::RectTransform> m_slidingArea;
  engine::Ref<engine::ui::RectTransform> m_handle;
  Mode m_mode = Mode::Automatic;

  const engine::Vector2& directionSize() const { return m_directionSize; }
  engine::Vector2 directionNormalized() const;
  bool isHeld() const { return m_inTouchableAreaTouchDown; }
  bool enableHandle() const { return m_enableHandle; }
  float slidingRadius() const { return m_slidingRadiusOnStart; }

  void Awake() override;
  void Start() override;
  void Update() override;
  static void Reflect(engine::TypeBuilder<DirectionInput>& t);

 private:
  engine::Vector2 BaseCenter() const;
  bool InTouchableArea(const engine::Vector2& p) const;
  void PlaceKnob(const engine::Vector2& screenPoint);
  void Press(const engine::Vector2& p);
  void Move(const engine::Vector2& p);
  void Release();

  engine::Vector2 m_directionSize{0};
  float m_slidingRadiusOnStart = 1;
  bool m_enableHandle = false;
  int m_fingerIdRecord = -1;
  bool m_inTouchableAreaTouchDown = false;
  engine::Ref<engine::ui::Canvas> m_canvas;
  engine::Ref<engine::ui::CanvasGroup> m_canvasGroupSliginArea;
  float m_screenScaleFactorOnStart = 1;
  engine::Vector2 knobOffset_{0};  // screen pixels from the base centre
};

class KeyInput : public engine::Component {
  ENGINE_COMPONENT(KeyInput)
 public:
  using Mode = InputMode;
  engine::Event<> onKeyDownEvent;
  engine::Event<> onKeyUpEvent;
  engine::Ref<engine::ui::Button> m_buttonHandle;
  float m_disableAlpha = 0.5f;
  float m_enableAlpha = 1;
  engine::KeyCode m_keyCode = engine::KeyCode::J;
  Mode m_mode = Mode::Automatic;

  bool isPressed() const { return isPressed_; }
  bool enableHandle() const { return m_enableHandle; }

  void Awake() override;
  void Update() override;
  void OnKeyDown();
  void OnKeyUp();
  static void Reflect(engine::TypeBuilder<KeyInput>& t);

 private:
  void SetAlpha(float a);
  bool m_enableHandle = false;
  engine::Ref<engine::ui::Image> m_buttonHandleImage;
  bool isPressed_ = false;
  bool buttonWasPressed_ = false;
};

}  // namespace framework

ENGINE_ENUM_NAMES(framework::InputMode, false, {{"Handle", 0}, {"Automatic", 1}})
