// Interactive elements: Selectable (interactable flag, colour tint), Button (click event),
// Scrollbar and ScrollRect (drag, inertia, elasticity).
#pragma once

#include <string>
#include <vector>

#include "engine/core/call.h"
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/ui/components.h"
#include "engine/ui/events.h"
#include "engine/ui/graphics.h"

namespace engine::ui {

// Clicks wired in content files are calls bound at load (engine/core/call.h):
// {"target": "../Panel", "method": "Close"}.
using PersistentCall = Call;

struct ColorBlock {
  Color normalColor = Color::White();
  Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color selectedColor{0.96f, 0.96f, 0.96f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  float colorMultiplier = 1;
  float fadeDuration = 0.1f;
  static void Reflect(StructBuilder<ColorBlock>& t);
};

class Selectable : public Component, public IPointerDownHandler, public IPointerUpHandler {
  ENGINE_COMPONENT(Selectable)
 public:
  enum class Transition { None, ColorTint };
  bool interactable = true;
  Transition transition = Transition::ColorTint;
  ColorBlock colors;
  Ref<Graphic> targetGraphic;  // empty: the Graphic on this object
  // Press feedback by size: while held the object shrinks to pressedScale of its size (about its
  // pivot) and grows back on release, each an out-quad ease over scaleDuration seconds of unscaled
  // time. 1: no change of size. Other changes of the object's scale while it is at rest are kept.
  float pressedScale = 1;
  float scaleDuration = 0.08f;

  // Interactable and not switched off by a canvas group above.
  bool IsInteractable() const;
  bool isPressed() const { return pressed_; }
  Graphic* graphic() const;

  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnDisable() override;
  void LateUpdate() override;  // moves the tint toward the state's colour
  static void Reflect(TypeBuilder<Selectable>& t);

 protected:
  Color TargetTint() const;
  void UpdatePressScale();
  void UpdateTint();
  bool pressed_ = false;
  bool tintStarted_ = false;
  // The press ease: from `scaleFrom_` towards the pressed or rest factor, `scaleT_` of the way.
  float scaleNow_ = 1, scaleFrom_ = 1, scaleTo_ = 1, scaleT_ = 1;
  Vector3 restScale_{1, 1, 1};
};

class Button : public Selectable, public IPointerClickHandler {
  ENGINE_COMPONENT(Button)
 public:
  // Handlers run in the order added; a handler may remove itself.
  Event<>& onClick() { return onClick_; }
  std::vector<Call> onClickCalls;  // from content, run after the code handlers

  // What a click does (also used by keyboard/gamepad submit).
  void Press();
  void OnPointerClick(PointerEventData& e) override;
  static void Reflect(TypeBuilder<Button>& t);

 private:
  Event<> onClick_;
};

class Scrollbar : public Selectable, public IBeginDragHandler, public IDragHandler {
  ENGINE_COMPONENT(Scrollbar)
 public:
  enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
  Ref<RectTransform> handleRect;
  Direction direction = Direction::BottomToTop;

  float value() const { return value_; }
  void setValue(float v);           // clamped to 0..1; fires onValueChanged when it changes
  float size() const { return size_; }
  void setSize(float s) { size_ = Mathf::Clamp01(s); UpdateHandle(); }
  Event<float>& onValueChanged() { return onValueChanged_; }
  // Sets the value without notifying (used by the scroll view it follows).
  void SetValueWithoutNotify(float v);

  void OnPointerDown(PointerEventData& e) override;
  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  static void Reflect(TypeBuilder<Scrollbar>& t);

 private:
  void UpdateHandle();
  void SetFromPointer(const Vector2& screen);
  float value_ = 0;
  float size_ = 0.2f;
  Event<float> onValueChanged_;
};

class ScrollRect : public Component, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
  ENGINE_COMPONENT(ScrollRect)
 public:
  enum class MovementType { Unrestricted, Elastic, Clamped };
  Ref<RectTransform> content;
  Ref<RectTransform> viewport;  // empty: this object's rect
  bool horizontal = true;
  bool vertical = true;
  MovementType movementType = MovementType::Elastic;
  float elasticity = 0.1f;
  bool inertia = true;
  float decelerationRate = 0.135f;
  Ref<Scrollbar> horizontalScrollbar;
  Ref<Scrollbar> verticalScrollbar;

  Vector2 velocity() const { return velocity_; }
  void setVelocity(const Vector2& v) { velocity_ = v; }
  bool dragging() const { return dragging_; }
  // 0..1 per axis: (0, 0) shows the lower-left end of the content.
  Vector2 normalizedPosition() const;
  void setNormalizedPosition(const Vector2& p);
  float verticalNormalizedPosition() const { return normalizedPosition().y; }
  void setVerticalNormalizedPosition(float v) { setNormalizedPosition({normalizedPosition().x, v}); }
  Event<Vector2>& onValueChanged() { return onValueChanged_; }

  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;
  // Inertia, elasticity and scrollbars; run by the interface pass after layout and pointer
  // events, so that it sees this frame's rects.
  void UpdateScroll(float dt);
  void Start() override;
  void OnDestroy() override;
  static void Reflect(TypeBuilder<ScrollRect>& t);

  // How far the content sits outside the viewport (per axis, canvas units; 0 when inside).
  Vector2 CalculateOffset(const Vector2& delta) const;

 private:
  RectTransform* viewRect() const;
  void Bounds(Rect& view, Rect& contentBounds) const;
  void SetContentPosition(const Vector2& p);
  void UpdateScrollbars();
  float PixelScale() const;

  Vector2 velocity_{0};
  Vector2 dragStartContent_{0};
  Vector2 dragStartPointer_{0};
  Vector2 prevPosition_{0};
  bool dragging_ = false;
  EventId hbarHandler_ = 0, vbarHandler_ = 0;
  Event<Vector2> onValueChanged_;
};

}  // namespace engine::ui
