/*
 * Turns touch, mouse, key and axis input into a direction vector and a pressed state. Both
 * components choose in Awake between their on-screen control and plain input, and Update then
 * follows that choice. For the stick, a press inside the touchable area starts a hold, later
 * frames move the knob, and lifting or leaving the area ends the hold, after which knob and
 * direction shrink back together. The key component reduces a button or a keyboard key to the same
 * down and up calls, which update the state and the alpha before raising an event.
 */
#include "framework/components/joystick.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "framework/app/input_util.h"

namespace framework {

using engine::Input;
using engine::TouchPhase;
using engine::Vector2;
namespace ui = engine::ui;

// -- DirectionInput ----------------------------------------------------------------------------
engine::Vector2 DirectionInput::directionNormalized() const {
  // Lengths up to 1e-6 count as no direction and give zero, which also avoids dividing by zero. A
  // stick pushed only part way still gives length 1: (0.3, 0.4) becomes (0.6, 0.8).
  float l = glm::length(m_directionSize);
  return l > 1e-6f ? m_directionSize / l : Vector2(0);
}

void DirectionInput::Awake() {
  m_canvas = GetComponentInParent<ui::Canvas>();
  if (ui::RectTransform* area = m_touchableArea.get())
    if (auto* image = area->GetComponent<ui::Graphic>()) image->color.a = 0;  // invisible, still hit
  // Touch support turns the on-screen stick on whatever m_mode says. Otherwise the stick's objects
  // are deactivated below and Update reads the axes.
  m_enableHandle = m_mode == Mode::Handle || Input::touchSupported();
  if (ui::RectTransform* sliding = m_slidingArea.get()) {
    ui::CanvasGroup* group = sliding->GetComponent<ui::CanvasGroup>();
    if (!group) group = sliding->gameObject()->AddComponent<ui::CanvasGroup>();
    m_canvasGroupSliginArea = group;
    group->alpha = m_disableAlpha;
  }
  if (m_touchableArea) m_touchableArea->gameObject()->SetActive(m_enableHandle);
  if (m_slidingArea) m_slidingArea->gameObject()->SetActive(m_enableHandle);
}

void DirectionInput::Start() {
  ui::Canvas* canvas = m_canvas.get();
  m_screenScaleFactorOnStart = canvas ? canvas->scaleFactor() : 1.0f;
  if (ui::RectTransform* sliding = m_slidingArea.get())
    m_slidingRadiusOnStart = sliding->rect().width * 0.5f * m_screenScaleFactorOnStart;
  // PlaceKnob divides by this radius, so a missing or zero-width sliding area must not leave it at
  // zero.
  if (m_slidingRadiusOnStart <= 0) m_slidingRadiusOnStart = 1;
}

Vector2 DirectionInput::BaseCenter() const {
  ui::RectTransform* sliding = m_slidingArea.get();
  return sliding ? sliding->worldRect().center() : Vector2(0);
}

bool DirectionInput::InTouchableArea(const Vector2& p) const {
  ui::RectTransform* area = m_touchableArea.get();
  return area && area->ContainsWorldPoint(p);
}

// Works in screen pixels: the offset from the centre is cut to the radius, then divided by the
// canvas scale for the knob and by the radius for the output. With radius 50 and scale 2, an
// offset of (60, 80) is cut to (30, 40), the knob sits at (15, 20) and the direction is (0.6,
// 0.8).
void DirectionInput::PlaceKnob(const Vector2& screenPoint) {
  Vector2 v = screenPoint - BaseCenter();
  float l = glm::length(v);
  if (l > m_slidingRadiusOnStart) v *= m_slidingRadiusOnStart / l;
  knobOffset_ = v;
  float scale = m_screenScaleFactorOnStart > 0 ? m_screenScaleFactorOnStart : 1.0f;
  if (ui::RectTransform* knob = m_handle.get()) knob->setAnchoredPosition(v / scale);
  m_directionSize = v / m_slidingRadiusOnStart;
}

void DirectionInput::Press(const Vector2& p) {
  m_inTouchableAreaTouchDown = true;
  if (auto* g = m_canvasGroupSliginArea.get()) g->alpha = m_enableAlpha;
  PlaceKnob(p);
}

void DirectionInput::Move(const Vector2& p) {
  // Sliding out of the area ends the hold, and sliding back in does not resume it; that takes a
  // new touch or click.
  if (!InTouchableArea(p)) {
    Release();
    return;
  }
  PlaceKnob(p);
}

void DirectionInput::Release() {
  m_inTouchableAreaTouchDown = false;
  m_fingerIdRecord = -1;
  if (auto* g = m_canvasGroupSliginArea.get()) g->alpha = m_disableAlpha;
}

// After a release the glide at the end runs in the same frame. It keeps 40% of the offset per
// update, so 100 pixels shrink to 40, then 16, then 6.4.
void DirectionInput::Update() {
  if (!m_enableHandle) {
    m_directionSize = {Input::GetAxis("Horizontal"), Input::GetAxis("Vertical")};
    return;
  }
  if (ui::Canvas* canvas = m_canvas.get()) {
    float sf = canvas->scaleFactor();
    if (sf > 0 && sf != m_screenScaleFactorOnStart) {
      // The canvas scale can change after Start, so the pixel radius follows by ratio: 100 at
      // scale 1 becomes 150 at scale 1.5.
      m_slidingRadiusOnStart *= sf / m_screenScaleFactorOnStart;
      m_screenScaleFactorOnStart = sf;
    }
  }
  if (Input::touchSupported()) {
    if (m_inTouchableAreaTouchDown) {
      // Only the finger that began the hold is followed, so a second finger cannot take over the
      // stick.
      engine::Touch t = InputUtil::GetTouchWithFingerId(m_fingerIdRecord, false, {TouchPhase::Moved, TouchPhase::Stationary});
      if (t.fingerId >= 0)
        Move(t.position);
      else if (InputUtil::IsTouchUp(m_fingerIdRecord))
        Release();
    } else {
      engine::Touch t = InputUtil::GetFirstTouch(TouchPhase::Began, false);
      if (t.fingerId >= 0 && InTouchableArea(t.position)) {
        m_fingerIdRecord = t.fingerId;
        Press(t.position);
      }
    }
  } else {
    engine::Vector3 m = Input::mousePosition();
    Vector2 p(m.x, m.y);
    if (m_inTouchableAreaTouchDown) {
      Move(p);
      // Move may already have ended the hold because the pointer left the area, so the flag is
      // tested again.
      if (m_inTouchableAreaTouchDown && Input::GetMouseButtonUp(0)) Release();
    } else if (Input::GetMouseButtonDown(0) && InTouchableArea(p)) {
      Press(p);
    }
  }
  // Not held: the knob glides back toward the centre, and the output with it.
  if (!m_inTouchableAreaTouchDown) PlaceKnob(BaseCenter() + knobOffset_ * 0.4f);
}

void DirectionInput::Reflect(engine::TypeBuilder<DirectionInput>& t) {
  t.Field("m_disableAlpha", &DirectionInput::m_disableAlpha)
      .Field("m_enableAlpha", &DirectionInput::m_enableAlpha)
      .Field("m_touchableArea", &DirectionInput::m_touchableArea)
      .Field("m_slidingArea", &DirectionInput::m_slidingArea)
      .Field("m_handle", &DirectionInput::m_handle)
      .Field("m_mode", &DirectionInput::m_mode);
}

// -- KeyInput ----------------------------------------------------------------------------------
void KeyInput::Awake() {
  if (ui::Button* b = m_buttonHandle.get()) m_buttonHandleImage = b->GetComponent<ui::Image>();
  m_enableHandle = m_mode == Mode::Handle || Input::touchSupported();
  // The image has to be looked up before this, since SetAlpha does nothing without it.
  SetAlpha(m_disableAlpha);
  if (ui::Button* b = m_buttonHandle.get()) b->gameObject()->SetActive(m_enableHandle);
}

void KeyInput::SetAlpha(float a) {
  if (ui::Image* image = m_buttonHandleImage.get()) image->color.a = a;
}

void KeyInput::Update() {
  if (m_enableHandle) {
    // The button's pressed state follows the pointer: a press calls OnKeyDown, a release OnKeyUp.
    ui::Button* b = m_buttonHandle.get();
    bool pressed = b && b->isPressed();
    // Comparing with the last frame's state turns a held button into single down and up calls. A
    // button that no longer exists counts as not pressed, so a hold still ends with OnKeyUp.
    if (pressed && !buttonWasPressed_) OnKeyDown();
    if (!pressed && buttonWasPressed_) OnKeyUp();
    buttonWasPressed_ = pressed;
    return;
  }
  if (Input::GetKeyDown(m_keyCode))
    OnKeyDown();
  else if (Input::GetKeyUp(m_keyCode))
    OnKeyUp();
}

void KeyInput::OnKeyDown() {
  isPressed_ = true;
  SetAlpha(m_enableAlpha);
  onKeyDownEvent.Invoke();
}

void KeyInput::OnKeyUp() {
  isPressed_ = false;
  SetAlpha(m_disableAlpha);
  onKeyUpEvent.Invoke();
}

void KeyInput::Reflect(engine::TypeBuilder<KeyInput>& t) {
  t.Field("m_buttonHandle", &KeyInput::m_buttonHandle)
      .Field("m_disableAlpha", &KeyInput::m_disableAlpha)
      .Field("m_enableAlpha", &KeyInput::m_enableAlpha)
      .Field("m_keyCode", &KeyInput::m_keyCode)
      .Field("m_mode", &KeyInput::m_mode);
  t.Method("OnKeyDown", &KeyInput::OnKeyDown);
  t.Method("OnKeyUp", &KeyInput::OnKeyUp);
}

}  // namespace framework
