/*
 * Turns anchor layouts into rectangles, world corners and transform positions, keeps the list of
 * enabled root canvases and fits each canvas to the screen. Rectangles are not cached here: rect()
 * resolves the parent chain afresh on each call, while Apply() copies the resolved pivot into the
 * transform. World-space queries combine both, so they agree with the layout once Apply() has run
 * on the rect and its ancestors. FitScreen() sets the canvas size from which child rectangles
 * resolve.
 */
#include "engine/ui/components.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/module_state.h"

namespace engine::ui {

// ---------------------------------------------------------------------------------------------
RectTransform* RectTransform::parentRect() const {
  Transform* p = transform()->parent();
  return p ? p->gameObject()->GetComponent<RectTransform>() : nullptr;
}

// Recurses to the topmost rect, so the cost grows with depth; a rect without a parent rect
// resolves against an empty Rect.
Rect RectTransform::rect() const {
  RectTransform* p = parentRect();
  return ResolveRect(p ? p->rect() : Rect(), layout()).rect;
}

Vector2 RectTransform::localPivotPosition() const {
  RectTransform* p = parentRect();
  return ResolveRect(p ? p->rect() : Rect(), layout()).pivotPosition;
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
  RectTransform* p = parentRect();
  const Vector2 psize = p ? p->rect().size() : Vector2(0);
  const int i = axis == Axis::Horizontal ? 0 : 1;
  // Anchors already contribute their span of the parent's size, so sizeDelta holds the rest: in a
  // parent 400 wide with anchors 0.25 and 0.75, a size of 300 stores 300 - 200 = 100.
  sizeDelta_[i] = size - psize[i] * (anchorMax_[i] - anchorMin_[i]);
}

void RectTransform::Apply() {
  const Vector2 p = localPivotPosition();
  Transform* t = transform();
  const Vector3& cur = t->localPosition();
  // Layout owns x and y only; z is kept, and an unchanged position causes no transform write.
  if (cur.x != p.x || cur.y != p.y) t->setLocalPosition({p.x, p.y, cur.z});
}

// The order is lower-left, upper-left, upper-right, lower-right in local space; ScrollRect::Bounds
// relies on 0 and 2 being opposite corners.
void RectTransform::GetWorldCorners(Vector3 corners[4]) const {
  const Rect r = rect();
  const Matrix4& m = transform()->localToWorldMatrix();
  corners[0] = MultiplyPoint(m, {r.xMin(), r.yMin(), 0});
  corners[1] = MultiplyPoint(m, {r.xMin(), r.yMax(), 0});
  corners[2] = MultiplyPoint(m, {r.xMax(), r.yMax(), 0});
  corners[3] = MultiplyPoint(m, {r.xMax(), r.yMin(), 0});
}

// The axis-aligned box around all four corners, so a rotated rect yields a box larger than itself.
Rect RectTransform::worldRect() const {
  Vector3 c[4];
  GetWorldCorners(c);
  float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (int i = 1; i < 4; ++i) {
    x0 = std::min(x0, c[i].x), x1 = std::max(x1, c[i].x);
    y0 = std::min(y0, c[i].y), y1 = std::max(y1, c[i].y);
  }
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

Vector2 RectTransform::WorldToLocal(const Vector2& p) const {
  const Vector3 l = MultiplyPoint(glm::inverse(transform()->localToWorldMatrix()), {p.x, p.y, 0});
  return {l.x, l.y};
}

bool RectTransform::ContainsWorldPoint(const Vector2& p) const {
  const Rect r = rect();
  const Vector2 l = WorldToLocal(p);
  return l.x >= r.xMin() && l.x <= r.xMax() && l.y >= r.yMin() && l.y <= r.yMax();
}

// ---------------------------------------------------------------------------------------------
namespace {
// Weak references: a canvas torn down without a disable call simply drops out.
struct CanvasListState {
  std::vector<Ref<Canvas>> value;
};
std::vector<Ref<Canvas>>& CanvasList() { return ModuleState<CanvasListState>().value; }
}  // namespace

std::vector<Canvas*> Canvas::All() {
  auto& l = CanvasList();
  // Dead references go first, which keeps null out of the returned pointers.
  std::erase_if(l, [](const Ref<Canvas>& r) { return !r.get(); });
  std::vector<Canvas*> out;
  out.reserve(l.size());
  for (auto& r : l) out.push_back(r.get());
  return out;
}

bool Canvas::isRootCanvas() const {
  for (Transform* p = transform()->parent(); p; p = p->parent())
    if (p->gameObject()->GetComponent<Canvas>()) return false;
  return true;
}

void Canvas::OnEnable() {
  if (!isRootCanvas()) return;
  auto& l = CanvasList();
  // Enabling again must not list the same canvas twice.
  for (auto& r : l)
    if (r.get() == this) return;
  l.push_back(Ref<Canvas>(this));
}

void Canvas::OnDisable() {
  std::erase_if(CanvasList(), [this](const Ref<Canvas>& r) { return r.get() == this || !r.get(); });
}

void Canvas::FitScreen(Vector2 screen) {
  RectTransform* rt = GetComponent<RectTransform>();
  // Other render modes keep their own rect and transform; only the scale and size are recorded.
  if (renderMode != RenderMode::ScreenSpaceOverlay) {
    scaleFactor_ = 1;
    size_ = rt ? rt->rect().size() : Vector2(0);
    return;
  }
  const CanvasScaler* scaler = GetComponent<CanvasScaler>();
  float s = scaler ? scaler->ScaleFor(screen) : 1.0f;
  // Written as !(s > 0) so that NaN is caught as well as zero and negatives; s divides the screen
  // size below.
  if (!(s > 0) || !std::isfinite(s)) s = 1.0f;
  scaleFactor_ = s;
  size_ = screen / s;
  if (rt) {
    AnchorLayout l;
    l.anchorMin = l.anchorMax = {0.5f, 0.5f};
    l.pivot = {0.5f, 0.5f};
    l.anchoredPosition = {0, 0};
    l.sizeDelta = size_;
    rt->setLayout(l);
  }
  Transform* t = transform();
  // The rect is centred on its pivot, so placing it mid-screen puts its lower-left corner at pixel
  // (0, 0). On a 1080-wide screen with s = 2 the canvas is 540 wide, and its left edge lands at
  // -270 * 2 + 540 = 0.
  const Vector3 pos{screen.x * 0.5f, screen.y * 0.5f, 0};
  if (t->localPosition() != pos) t->setLocalPosition(pos);
  const Vector3 scale{s, s, 1};
  if (t->localScale() != scale) t->setLocalScale(scale);
  if (t->localRotation() != Quat::identity()) t->setLocalRotation(Quat::identity());
}

// ---------------------------------------------------------------------------------------------
float CanvasScaler::ScaleFor(Vector2 screen) const {
  if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor;
  return MatchWidthOrHeightScale(screen, referenceResolution, matchWidthOrHeight);
}

bool CanvasScaler::OnValidate() {
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0) {
    Log::Error("CanvasScaler on '{}': referenceResolution must be positive; using 1080 x 1920", gameObject()->path());
    referenceResolution = {1080, 1920};
  }
  matchWidthOrHeight = Mathf::Clamp01(matchWidthOrHeight);
  if (!(scaleFactor > 0)) {
    Log::Error("CanvasScaler on '{}': scaleFactor must be positive; using 1", gameObject()->path());
    scaleFactor = 1;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
void AlphaPulse::Update() {
  time_ += Time::unscaledDeltaTime();
  CanvasGroup* g = GetComponent<CanvasGroup>();
  // A period of zero or less leaves alpha alone and also keeps the division below valid.
  if (!g || period <= 0) return;
  const float phase = 0.5f + 0.5f * std::cos(2.0f * Mathf::PI * time_ / period);  // starts at maxAlpha
  g->alpha = minAlpha + (maxAlpha - minAlpha) * phase;
}

void Spin::Update() {
  Vector3 e = transform()->localEulerAngles();
  e.z = std::fmod(e.z + degreesPerSecond * Time::unscaledDeltaTime(), 360.0f);
  transform()->setLocalEulerAngles(e);
}

}  // namespace engine::ui
