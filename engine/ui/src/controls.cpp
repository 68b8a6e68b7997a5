/*
 * Implements press feedback, buttons, scrollbars and scroll views on top of pointer events.
 * Selectable keeps the pressed state and turns it into a tint and a scale, advanced in LateUpdate
 * on unscaled time; Button and Scrollbar act only while interaction is allowed. ScrollRect
 * measures content in the viewport's space, and drags, inertia and scrollbar input all move it
 * through SetContentPosition(). Scrollbars and scroll views drive each other, so the view updates
 * its bars without notification to avoid a loop.
 */
#include "engine/ui/controls.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/time.h"

namespace engine::ui {

namespace {
// Canvas groups above `o` (nearest first) until one ignores its parents.
bool GroupsAllowInteraction(const Object* o) {
  for (const Object* p = o; p; p = p->parentObject()) {
    if (const CanvasGroup* g = p->GetComponent<CanvasGroup>()) {
      // A disabled group neither blocks interaction nor stops the walk. An enabled group's own
      // interactable flag is tested before ignoreParentGroups, so ignoring parents never lifts its
      // own block.
      if (g->isActiveAndEnabled()) {
        if (!g->interactable) return false;
        if (g->ignoreParentGroups) break;
      }
    }
  }
  return true;
}

// Each channel moves by at most step on its own, so channels with less distance to cover finish
// earlier.
Color MoveTowards(const Color& a, const Color& b, float step) {
  auto m = [step](float x, float y) { return Mathf::MoveTowards(x, y, step); };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}
}  // namespace

// ---------------------------------------------------------------------------------------------
bool Selectable::IsInteractable() const { return interactable && GroupsAllowInteraction(gameObject()); }

Graphic* Selectable::graphic() const {
  if (Graphic* g = targetGraphic.get()) return g;
  return GetComponent<Graphic>();
}

Color Selectable::TargetTint() const {
  // Disabled wins over pressed: a control blocked while held down shows disabledColor.
  Color c = !IsInteractable() ? colors.disabledColor : pressed_ ? colors.pressedColor : colors.normalColor;
  return c * colors.colorMultiplier;
}

// Press and release show on the frame they happen (the interface phase runs after LateUpdate).
void Selectable::OnPointerDown(PointerEventData&) {
  if (IsInteractable()) pressed_ = true;
  UpdatePressScale();
  // Without a fade the tint is applied at once; with one, LateUpdate carries it out over the
  // following frames.
  if (colors.fadeDuration <= 0) UpdateTint();
}

void Selectable::OnPointerUp(PointerEventData&) {
  pressed_ = false;
  UpdatePressScale();
  if (colors.fadeDuration <= 0) UpdateTint();
}

void Selectable::OnDisable() {
  pressed_ = false;
  // Makes the first tint after enabling snap to its target instead of fading from a stale colour.
  tintStarted_ = false;
  // An animation cut short would otherwise leave the object shrunken or enlarged, and that scale
  // would later be captured as the rest scale.
  if (scaleNow_ != 1) transform()->setLocalScale(restScale_);
  scaleNow_ = scaleFrom_ = scaleTo_ = scaleT_ = 1;
}

// Advances the press animation by one step. Pointer events call it as well as LateUpdate, so a
// press or release starts moving within its own frame. restScale_ is the object's scale without
// the effect and multiplies every animated value.
void Selectable::UpdatePressScale() {
  if (pressedScale == 1 && scaleNow_ == 1) return;
  const float target = pressed_ && IsInteractable() ? std::clamp(pressedScale, 0.05f, 4.0f) : 1.0f;
  // At rest the current scale is adopted, so changes made by other code between presses are
  // respected.
  if (scaleNow_ == 1 && target == 1) {
    restScale_ = transform()->localScale();
    return;
  }
  if (scaleNow_ == 1 && scaleT_ >= 1) restScale_ = transform()->localScale();
  if (target != scaleTo_) {
    // Starting from the present scale lets a release halfway through a press turn back without a
    // jump.
    scaleFrom_ = scaleNow_;
    scaleTo_ = target;
    scaleT_ = 0;
  }
  scaleT_ = scaleDuration > 0 ? std::min(1.0f, scaleT_ + Time::unscaledDeltaTime() / scaleDuration) : 1.0f;
  // Fast at first, then slowing: with pressedScale 0.9, half the duration gives e = 0.75 and a
  // scale of 1 - 0.1 * 0.75 = 0.925.
  const float e = 1 - (1 - scaleT_) * (1 - scaleT_);  // out-quad
  // The finished animation takes the target itself, so the exact comparisons of scaleNow_ with 1
  // above hold.
  scaleNow_ = scaleT_ >= 1 ? scaleTo_ : scaleFrom_ + (scaleTo_ - scaleFrom_) * e;
  transform()->setLocalScale({restScale_.x * scaleNow_, restScale_.y * scaleNow_, restScale_.z});
}

void Selectable::LateUpdate() {
  UpdatePressScale();
  UpdateTint();
}

void Selectable::UpdateTint() {
  Graphic* g = graphic();
  if (!g || transition != Transition::ColorTint) return;
  const Color target = TargetTint();
  // Handling a zero duration here also protects the division in the fade. There a full 0 to 1
  // change takes fadeDuration, and a change of 0.5 takes half as long.
  if (!tintStarted_ || colors.fadeDuration <= 0) {
    g->setTint(target);
    tintStarted_ = true;
    return;
  }
  // Linear fade over fadeDuration on unscaled time (menus work while the game is paused).
  g->setTint(MoveTowards(g->tint(), target, Time::unscaledDeltaTime() / colors.fadeDuration));
}

// ---------------------------------------------------------------------------------------------
void Button::Press() {
  // Direct calls get the same checks as clicks. Listeners on onClick_ run before the calls in
  // onClickCalls.
  if (!isActiveAndEnabled() || !IsInteractable()) return;
  onClick_.Invoke();
  for (const Call& call : onClickCalls) call.Invoke("Button '" + gameObject()->path() + "'");
}

void Button::OnPointerClick(PointerEventData&) { Press(); }

// ---------------------------------------------------------------------------------------------
void Scrollbar::SetValueWithoutNotify(float v) {
  // NaN becomes 0 before the clamp, so it cannot reach the handle's anchors.
  value_ = Mathf::Clamp01(std::isnan(v) ? 0 : v);
  UpdateHandle();
}

void Scrollbar::setValue(float v) {
  const float old = value_;
  SetValueWithoutNotify(v);
  // Compares after clamping: setting 1.5 on a bar already at 1 raises no event.
  if (value_ != old) onValueChanged_.Invoke(value_);
}

void Scrollbar::UpdateHandle() {
  RectTransform* h = handleRect.get();
  if (!h) return;
  const bool vertical = direction == Direction::BottomToTop || direction == Direction::TopToBottom;
  const bool reverse = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
  const int axis = vertical ? 1 : 0;
  float v = reverse ? 1 - value_ : value_;
  // The handle covers size_ of the track and value_ moves it through the remainder. With size 0.25
  // and value 0.5 it spans 0.375 to 0.625; a reversed bar at value 0 spans 0.75 to 1.
  const float lo = v * (1 - size_);
  Vector2 mn = h->anchorMin(), mx = h->anchorMax();
  mn[axis] = lo;
  mx[axis] = lo + size_;
  // Across the bar the handle's anchors span the whole track.
  mn[1 - axis] = 0;
  mx[1 - axis] = 1;
  h->setAnchorMin(mn);
  h->setAnchorMax(mx);
}

void Scrollbar::SetFromPointer(const Vector2& screen) {
  RectTransform* rt = GetComponent<RectTransform>();
  if (!rt) return;
  const bool vertical = direction == Direction::BottomToTop || direction == Direction::TopToBottom;
  const bool reverse = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
  const int axis = vertical ? 1 : 0;
  const Rect r = rt->rect();
  const Vector2 l = rt->WorldToLocal(screen);
  const float len = r.size()[axis] * (1 - size_);
  // A handle that fills the track has no travel, so there is no value to derive and nothing to
  // divide by.
  if (len <= 0) return;
  // Inverse of UpdateHandle(), with the pointer at the handle's centre. On a 200-unit track with
  // size 0.25, a point 100 units along gives (100 - 25) / 150 = 0.5; points beyond the ends are
  // clamped by setValue().
  float t = (l[axis] - r.min()[axis] - r.size()[axis] * size_ * 0.5f) / len;
  setValue(reverse ? 1 - t : t);
}

void Scrollbar::OnPointerDown(PointerEventData& e) {
  Selectable::OnPointerDown(e);
  if (IsInteractable()) SetFromPointer(e.position);
}
void Scrollbar::OnBeginDrag(PointerEventData& e) {}
void Scrollbar::OnDrag(PointerEventData& e) {
  if (IsInteractable()) SetFromPointer(e.position);
}

// ---------------------------------------------------------------------------------------------
RectTransform* ScrollRect::viewRect() const {
  if (RectTransform* v = viewport.get()) return v;
  return GetComponent<RectTransform>();
}

// Screen pixels per unit of the viewport, taken from its x scale; falls back to 1 so callers can
// divide by it.
float ScrollRect::PixelScale() const {
  RectTransform* v = viewRect();
  if (!v) return 1;
  const float s = v->transform()->lossyScale().x;
  return s > 0 ? s : 1;
}

// The viewport's rect and the content's bounds, both in the viewport's local space. Content
// smaller than the viewport is treated as viewport-sized around its pivot, so it rests in place.
void ScrollRect::Bounds(Rect& view, Rect& bounds) const {
  RectTransform* v = viewRect();
  RectTransform* c = content.get();
  view = v ? v->rect() : Rect();
  if (!c || !v) {
    bounds = view;
    return;
  }
  Vector3 corners[4];
  c->GetWorldCorners(corners);
  const Vector2 a = v->WorldToLocal({corners[0].x, corners[0].y});
  const Vector2 b = v->WorldToLocal({corners[2].x, corners[2].y});
  Vector2 mn = glm::min(a, b), mx = glm::max(a, b);
  const Vector2 pivot = c->pivot();
  for (int i = 0; i < 2; ++i) {
    // The missing length is shared out by pivot: content 60 high in a view of 100 with pivot y 1
    // grows by 40 at the bottom only, so it rests at the top.
    const float excess = view.size()[i] - (mx[i] - mn[i]);
    if (excess > 0) {
      mn[i] -= excess * pivot[i];
      mx[i] += excess * (1 - pivot[i]);
    }
  }
  bounds = Rect(mn.x, mn.y, mx.x - mn.x, mx.y - mn.y);
}

// Returns the correction that would bring the content back to the view's edge after moving by
// delta. With a view of 0 to 100, content at -50 to 150 and delta 70, the lower edge lands at 20
// and the offset is -20. Axes that don't scroll stay 0.
Vector2 ScrollRect::CalculateOffset(const Vector2& delta) const {
  Rect view, b;
  Bounds(view, b);
  Vector2 offset{0};
  if (movementType == MovementType::Unrestricted) return offset;
  const bool axes[2] = {horizontal, vertical};
  for (int i = 0; i < 2; ++i) {
    if (!axes[i]) continue;
    const float mn = b.min()[i] + delta[i], mx = b.max()[i] + delta[i];
    // Bounds() makes the content at least as large as the view, so at most one end can show a gap.
    if (mn > view.min()[i]) offset[i] = view.min()[i] - mn;
    else if (mx < view.max()[i]) offset[i] = view.max()[i] - mx;
  }
  return offset;
}

Vector2 ScrollRect::normalizedPosition() const {
  Rect view, b;
  Bounds(view, b);
  Vector2 n{0};
  for (int i = 0; i < 2; ++i) {
    const float range = b.size()[i] - view.size()[i];
    // 0 aligns the content's left or bottom edge with the view, 1 its right or top edge: content
    // at -50 to 150 in a view of 0 to 100 gives 50 / 100 = 0.5. With half a unit or less to
    // scroll, the ratio would be meaningless, so the result is just 0 or 1.
    n[i] = range > 0.5f ? (view.min()[i] - b.min()[i]) / range : (view.min()[i] > b.min()[i] ? 1.0f : 0.0f);
  }
  return n;
}

void ScrollRect::setNormalizedPosition(const Vector2& p) {
  RectTransform* c = content.get();
  if (!c) return;
  Rect view, b;
  Bounds(view, b);
  Vector2 pos = c->anchoredPosition();
  for (int i = 0; i < 2; ++i) {
    const float range = b.size()[i] - view.size()[i];
    const float want = view.min()[i] - Mathf::Clamp01(p[i]) * range;  // where b.min should be
    // Shifting the anchored position shifts the bounds equally, so the difference in b.min is
    // added directly.
    pos[i] += want - b.min()[i];
  }
  SetContentPosition(pos);
  // Leftover speed would carry the content away from the position just set.
  velocity_ = {0, 0};
}

void ScrollRect::SetContentPosition(const Vector2& p) {
  RectTransform* c = content.get();
  if (!c) return;
  Vector2 pos = c->anchoredPosition();
  if (horizontal) pos.x = p.x;
  if (vertical) pos.y = p.y;
  if (pos != c->anchoredPosition()) {
    c->setAnchoredPosition(pos);
    // The transform must follow before the event is raised, because normalizedPosition() reads the
    // content's world corners.
    c->Apply();
    onValueChanged_.Invoke(normalizedPosition());
  }
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
  if (!isActiveAndEnabled() || !content) return;
  dragging_ = true;
  velocity_ = {0, 0};
  dragStartPointer_ = e.pressPosition;  // follow the finger from where it went down
  dragStartContent_ = content->anchoredPosition();
  prevPosition_ = dragStartContent_;
}

void ScrollRect::OnDrag(PointerEventData& e) {
  RectTransform* c = content.get();
  if (!dragging_ || !c) return;
  // Measured from the start of the drag rather than per event, so limits applied on the way don't
  // accumulate. At a scale of 2, a drag of 30 pixels moves the content 15 units.
  const Vector2 delta = (e.position - dragStartPointer_) / PixelScale();
  Vector2 pos = dragStartContent_ + delta;
  // Past the ends an elastic view follows the finger less and less (rubber band).
  const Vector2 offset = CalculateOffset(pos - c->anchoredPosition());
  // First back to the edge; that is the final position for a clamped view, and the elastic branch
  // then gives back part of the overshoot.
  pos += offset;
  if (movementType == MovementType::Elastic) {
    Rect view, b;
    Bounds(view, b);
    for (int i = 0; i < 2; ++i)
      if (offset[i] != 0) {
        const float vs = std::max(view.size()[i], 1.0f);
        // The allowed overshoot approaches the view's size but never reaches it: in a view of 100,
        // pulling 50 past the end gives 1 - 1 / 1.275, or about 21.6 units.
        pos[i] -= (1 - 1 / (std::abs(offset[i]) * 0.55f / vs + 1)) * vs * Mathf::Sign(offset[i]);
      }
  }
  SetContentPosition(pos);
}

void ScrollRect::OnEndDrag(PointerEventData&) { dragging_ = false; }

void ScrollRect::Start() { UpdateScrollbars(); }

void ScrollRect::OnDestroy() {
  // The handlers added in UpdateScrollbars() capture this and must not outlive it.
  if (Scrollbar* s = horizontalScrollbar.get()) s->onValueChanged().RemoveOwner(this);
  if (Scrollbar* s = verticalScrollbar.get()) s->onValueChanged().RemoveOwner(this);
}

void ScrollRect::UpdateScroll(float dt) {
  RectTransform* c = content.get();
  if (!c) return;
  if (dt > 0) {
    Vector2 pos = c->anchoredPosition();
    const Vector2 offset = CalculateOffset({0, 0});
    if (!dragging_) {
      for (int i = 0; i < 2; ++i) {
        if (movementType == MovementType::Elastic && offset[i] != 0) {
          float v = velocity_[i];
          const float smooth = std::max(elasticity, 1e-3f);
          // Springs towards the edge, with the current velocity carried in, so a fling that
          // overshoots turns back smoothly.
          pos[i] = Mathf::SmoothDamp(pos[i], pos[i] + offset[i], v, smooth, dt);
          if (std::abs(v) < 1) v = 0;
          velocity_[i] = v;
        } else if (inertia) {
          // The power of dt makes the decay independent of frame rate: a rate of 0.25 leaves half
          // the speed after 0.5 seconds, however many frames that took.
          velocity_[i] *= std::pow(decelerationRate, dt);
          if (std::abs(velocity_[i]) < 1) velocity_[i] = 0;
          pos[i] += velocity_[i] * dt;
        } else {
          velocity_[i] = 0;
        }
      }
      // Inertia may have stepped past an end; the correction is computed for the move not yet
      // applied.
      if (movementType == MovementType::Clamped) pos += CalculateOffset(pos - c->anchoredPosition());
      SetContentPosition(pos);
    } else if (inertia) {
      const Vector2 v = (pos - prevPosition_) / dt;
      // Blends in the drag's speed so one uneven frame doesn't decide the fling: a 0.02 second
      // frame weighs 0.2, and the weight is capped at 1 for long frames.
      velocity_ = glm::mix(velocity_, v, std::min(1.0f, dt * 10));
    }
    prevPosition_ = c->anchoredPosition();
  }
  UpdateScrollbars();
}

void ScrollRect::UpdateScrollbars() {
  Rect view, b;
  Bounds(view, b);
  const Vector2 n = normalizedPosition();
  Scrollbar* bars[2] = {horizontalScrollbar.get(), verticalScrollbar.get()};
  EventId* ids[2] = {&hbarHandler_, &vbarHandler_};
  for (int i = 0; i < 2; ++i) {
    Scrollbar* s = bars[i];
    if (!s) continue;
    // A stored id of 0 means not yet subscribed, so repeated updates add one handler per bar.
    if (*ids[i] == 0) {
      // Dragging the bar scrolls the view.
      *ids[i] = s->onValueChanged().Add([this, i](float v) {
        Vector2 p = normalizedPosition();
        p[i] = v;
        setNormalizedPosition(p);
      }, this);
    }
    // The visible share of the content, for example 100 of 400 gives 0.25. It is set before the
    // value because the handle's anchors depend on both.
    s->setSize(b.size()[i] > 0 ? std::min(1.0f, view.size()[i] / b.size()[i]) : 1.0f);
    s->SetValueWithoutNotify(n[i]);
  }
}

}  // namespace engine::ui
