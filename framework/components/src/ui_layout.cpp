/*
 * Fits UI panels, canvases, cameras and effects to the screen, and drives small UI behaviours such
 * as slides, digit images, page snapping and camera-to-texture output. The fitting code compares
 * the screen's aspect ratio with a designed or measured one and picks the side that has to match.
 * The slides share AnchorMove, which tweens an anchored position under the rect as its key, so a
 * slide can later be killed by that key. Components that look up missing references do so in Awake
 * or Start, and later steps return quietly when one is absent.
 */
#include "framework/components/ui_layout.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/time.h"
#include "engine/render/camera.h"
#include "engine/render/screen.h"
#include "engine/tween/tween.h"

namespace framework {

using engine::Vector2;
using engine::Vector3;
namespace ui = engine::ui;

// -- UIPanelFitSafeArea ------------------------------------------------------------------------
void UIPanelFitSafeArea::Awake() {
  if (!m_panel) m_panel = GetComponent<ui::RectTransform>();
  m_time = engine::Time::time();
  Fit();
}

void UIPanelFitSafeArea::Update() {
  // Fitting again every 0.3 seconds picks up a rotated or resized screen without doing the work
  // each frame.
  if (engine::Time::time() - m_time > 0.3f) {
    m_time = engine::Time::time();
    Fit();
  }
}

void UIPanelFitSafeArea::Fit() {
  ui::RectTransform* panel = m_panel.get();
  if (!panel) return;
  engine::Rect area = engine::Screen::safeArea();
  float w = static_cast<float>(engine::Screen::width()), h = static_cast<float>(engine::Screen::height());
  float s = std::min(w, h), l = std::max(w, h);
  if (s <= 0) return;
  bool portrait = h >= w;
  // In both orientations dx comes out as the screen width and dy as the height.
  float dx = portrait ? s : l, dy = portrait ? l : s;
  // Anchors are fractions of the parent. On a 1000 x 2000 screen with a safe area from y = 100 and
  // 1800 high, they become (0, 0.05) and (1, 0.95).
  panel->setAnchorMin({area.x / dx, area.y / dy});
  panel->setAnchorMax({(area.x + area.width) / dx, (area.y + area.height) / dy});
}

void UIPanelFitSafeArea::Reflect(engine::TypeBuilder<UIPanelFitSafeArea>& t) { t.Field("m_panel", &UIPanelFitSafeArea::m_panel); }

// -- CanvasWidthOrHeightAdapter ----------------------------------------------------------------
void CanvasWidthOrHeightAdapter::Start() {
  if (!m_canvasScaler) m_canvasScaler = GetComponent<ui::CanvasScaler>();
  if (ui::CanvasScaler* s = m_canvasScaler.get())
    m_referenceScaleFactor = s->referenceResolution.x / s->referenceResolution.y;
}

void CanvasWidthOrHeightAdapter::Update() {
  ui::CanvasScaler* scaler = m_canvasScaler.get();
  if (!scaler || engine::Screen::height() <= 0) return;
  float aspect = static_cast<float>(engine::Screen::width()) / static_cast<float>(engine::Screen::height());
  // With a 1920 x 1080 reference the designed ratio is about 1.78. A 2400 x 1080 screen has 2.22
  // and matches the height, while a 4:3 screen has 1.33 and matches the width. An equal ratio
  // leaves the scaler as it is.
  if (m_referenceScaleFactor < aspect)
    scaler->matchWidthOrHeight = 1;  // wider than designed: fit the height
  else if (m_referenceScaleFactor > aspect)
    scaler->matchWidthOrHeight = 0;
}

void CanvasWidthOrHeightAdapter::Reflect(engine::TypeBuilder<CanvasWidthOrHeightAdapter>& t) {
  t.Field("m_canvasScaler", &CanvasWidthOrHeightAdapter::m_canvasScaler);
}

// -- CameraMatchRect ---------------------------------------------------------------------------
void CameraMatchRect::Fit() {
  engine::Camera* cam = viewCamera ? viewCamera.get() : GetComponent<engine::Camera>();
  engine::Transform* lo = min.get();
  engine::Transform* hi = max.get();
  if (!cam || !lo || !hi || engine::Screen::height() <= 0) return;
  Vector3 a = lo->position(), b = hi->position();
  Vector3 center = (a + b) * 0.5f;
  // Absolute values mean the two corners may be given in either order.
  float halfW = std::abs(b.x - a.x) * 0.5f, halfH = std::abs(b.y - a.y) * 0.5f;
  if (halfH <= 0) return;
  float c = static_cast<float>(engine::Screen::width()) / static_cast<float>(engine::Screen::height());
  FitMode mode = fitMode;
  if (mode == FitMode::Auto) {
    float r = halfW / halfH;
    // Picks the side that limits the view, so the whole rectangle stays visible. An 8 x 4
    // rectangle has r = 2; on a 16:9 screen c is about 1.78, so the width decides.
    mode = c > r ? FitMode::Height : (c < r ? FitMode::Width : FitMode::Auto);
  }
  appliedMode_ = mode;
  engine::Transform* ct = cam->transform();
  if (cam->orthographic()) {
    ct->setPosition({center.x, center.y, ct->position().z});
    // The orthographic size is half the visible height, so a half width is divided by the screen
    // ratio. For the 8 x 4 rectangle this gives 4 / 1.78 = 2.25, a little more than the 2 its
    // height needs.
    if (mode == FitMode::Width) cam->setOrthographicSize(halfW / c);
    if (mode == FitMode::Height) cam->setOrthographicSize(halfH);
    return;
  }
  float d = engine::Vec3::Distance(ct->position(), center);
  // A perspective camera stays where it is and is only turned toward the centre; the field of view
  // does the fitting.
  ct->LookAt(center);
  if (mode == FitMode::Auto || d <= 0) return;
  float t = mode == FitMode::Width ? halfW / cam->aspect() / d : halfH / d;
  // t is the tangent of half the vertical angle. A half height of 2 seen from a distance of 2
  // gives t = 1, so 45 degrees doubled to 90.
  cam->setFieldOfView(2 * std::atan(t) * engine::Mathf::Rad2Deg);
}

void CameraMatchRect::Reflect(engine::TypeBuilder<CameraMatchRect>& t) {
  t.Field("min", &CameraMatchRect::min)
      .Field("max", &CameraMatchRect::max)
      .Field("viewCamera", &CameraMatchRect::viewCamera)
      .Field("isUpdate", &CameraMatchRect::isUpdate)
      .Field("fitMode", &CameraMatchRect::fitMode);
}

// -- EffectAlignCamera -------------------------------------------------------------------------
void EffectAlignCamera::Start() {
  m_transform = transform();
  if (!m_camera) m_camera = engine::Camera::main();
}

void EffectAlignCamera::Update() {
  engine::Camera* cam = m_camera.get();
  engine::Transform* tr = m_transform.get();
  if (!cam || !tr) return;
  engine::Transform* ct = cam->transform();
  // The starting pose is taken on the first Update that has a camera, not in Start, so other
  // components' Start methods can place the camera or the object first.
  if (!m_isInited) {
    m_isInited = true;
    m_eulerAnglesInit = tr->eulerAngles();
    m_distanceCamera = engine::Vec3::Distance(ct->position(), tr->position()) + zValue;
  }
  tr->setEulerAngles(ct->eulerAngles() + m_eulerAnglesInit);
  Vector3 toObject = tr->position() - ct->position();
  float oldDistance = engine::Vec3::Magnitude(toObject);
  // With the object exactly at the camera there is no direction to move it along, and the
  // divisions below would fail.
  if (oldDistance <= 1e-6f) return;
  // Moving along the line from the camera keeps the object at the same place on screen while its
  // distance becomes m_distanceCamera.
  tr->setPosition(ct->position() + toObject / oldDistance * m_distanceCamera);
  // Scaling by the same ratio keeps the apparent size in a perspective view: pulled from 10 units
  // to 6, the object shrinks to 0.6. An orthographic view does not change size with distance.
  if (!cam->orthographic()) tr->setLocalScale(tr->localScale() * (m_distanceCamera / oldDistance));
}

void EffectAlignCamera::Reflect(engine::TypeBuilder<EffectAlignCamera>& t) {
  t.Field("zValue", &EffectAlignCamera::zValue).Field("m_camera", &EffectAlignCamera::m_camera);
}

// -- MoveFromOnCanvas --------------------------------------------------------------------------
namespace {
// The lambdas keep the raw rect pointer. The target is passed as a Component pointer, and calls to
// Kill must use the same cast to build a matching key.
engine::Tween AnchorMove(ui::RectTransform* rect, Vector2 to, float duration) {
  return engine::Tween::To<Vector2>(
      engine::TweenTarget(static_cast<engine::Component*>(rect)), [rect] { return rect->anchoredPosition(); },
      [rect](Vector2 v) { rect->setAnchoredPosition(v); }, to, duration);
}
}  // namespace

void MoveFromOnCanvas::Awake() {
  if (!m_rectTransform) m_rectTransform = GetComponent<ui::RectTransform>();
  // The resting place is recorded before OnEnable moves the rect to from. Each later enable
  // therefore ends at the designed position, even if the previous slide was cut short.
  if (ui::RectTransform* r = m_rectTransform.get()) m_posRecord = r->anchoredPosition();
}

void MoveFromOnCanvas::OnEnable() {
  ui::RectTransform* rect = m_rectTransform.get();
  if (!rect) return;
  rect->setAnchoredPosition(from);
  engine::Ref<MoveFromOnCanvas> self(this);
  AnchorMove(rect, m_posRecord, duration).OnComplete([self] {
    MoveFromOnCanvas* me = self.get();
    if (!me) return;
    // The tween is ended before the event goes out, so a listener can start a new one on this rect
    // without the old one interfering.
    if (ui::RectTransform* r = me->m_rectTransform.get()) engine::Tweens::Kill(engine::TweenTarget(static_cast<engine::Component*>(r)));
    me->onCompleteEvent.Invoke(me);
  });
}

void MoveFromOnCanvas::OnDisable() {
  // Stops a slide in progress, so it neither moves the disabled rect nor raises the completion
  // event.
  if (ui::RectTransform* r = m_rectTransform.get()) engine::Tweens::Kill(engine::TweenTarget(static_cast<engine::Component*>(r)));
}

void MoveFromOnCanvas::Reflect(engine::TypeBuilder<MoveFromOnCanvas>& t) {
  t.Field("from", &MoveFromOnCanvas::from).Field("duration", &MoveFromOnCanvas::duration);
}

// -- MoveToOnCanvas ----------------------------------------------------------------------------
void MoveToOnCanvas::Awake() {
  m_cavans = GetComponentInParent<ui::Canvas>();
  if (ui::Canvas* c = m_cavans.get()) m_cavansScaler = c->GetComponent<ui::CanvasScaler>();
  m_rectTransform = GetComponent<ui::RectTransform>();
}

void MoveToOnCanvas::Start() {
  if (delayOnStart > 0)
    Invoke("StartMove", delayOnStart);
  else
    StartMove();
}

void MoveToOnCanvas::StartMove() {
  ui::RectTransform* rect = m_rectTransform.get();
  if (!rect) return;
  ui::Canvas* canvas = m_cavans.get();
  ui::CanvasScaler* scaler = m_cavansScaler.get();
  if (canvas && scaler && canvas->scaleFactor() > 0 && scaler->referenceResolution.x > 0 && scaler->referenceResolution.y > 0) {
    Vector2 screen(static_cast<float>(engine::Screen::width()), static_cast<float>(engine::Screen::height()));
    // Dividing the screen by the scale gives the canvas size in its own units, and the reference
    // turns that into a stretch factor. For a 2400 x 1080 screen, scale 1 and a 1920 x 1080
    // reference it is (1.25, 1), so (400, 100) becomes (500, 100). If a part is missing or zero,
    // the position is used as given.
    Vector2 factor = (screen / canvas->scaleFactor()) / scaler->referenceResolution;
    position *= factor;
  }
  engine::Tween::Scale(transform(), scale, duration);
  engine::Ref<engine::Object> self(gameObject());
  // Copied now, so changing the field during the slide has no effect on how it ends.
  bool destroy = isDestroyOnComplete;
  AnchorMove(rect, position, duration).OnComplete([self, destroy] {
    if (engine::Object* o = self.get(); o && destroy) engine::Object::Destroy(o);
  });
}

void MoveToOnCanvas::Reflect(engine::TypeBuilder<MoveToOnCanvas>& t) {
  t.Field("delayOnStart", &MoveToOnCanvas::delayOnStart)
      .Field("duration", &MoveToOnCanvas::duration)
      .Field("position", &MoveToOnCanvas::position)
      .Field("scale", &MoveToOnCanvas::scale)
      .Field("isDestroyOnComplete", &MoveToOnCanvas::isDestroyOnComplete);
  t.Method("StartMove", &MoveToOnCanvas::StartMove);
}

// -- NumberImageText ---------------------------------------------------------------------------
void NumberImageText::Update() {
  if (engine::Time::time() - m_time > updateInterval) Refresh();
}

void NumberImageText::Refresh() {
  m_time = engine::Time::time();
  if (images.empty()) return;
  std::string digits = std::to_string(number);
  int d = static_cast<int>(digits.size()) - 1;
  // Fills from the right: 42 on four images shows 0042, and 12345 on three shows 345. An empty
  // image slot still uses up its digit, so the others keep their places.
  for (int i = static_cast<int>(images.size()) - 1; i >= 0; --i, --d) {
    int digit = d >= 0 ? digits[d] - '0' : 0;  // leading zeros on the left
    ui::Image* image = images[i].get();
    if (!image) continue;
    // A digit without a matching sprite leaves the image showing what it had.
    if (digit < static_cast<int>(numSprites.size())) image->sprite = numSprites[digit];
  }
}

void NumberImageText::Reflect(engine::TypeBuilder<NumberImageText>& t) {
  t.Field("images", &NumberImageText::images)
      .Field("numSprites", &NumberImageText::numSprites)
      .Field("number", &NumberImageText::number)
      .Field("updateInterval", &NumberImageText::updateInterval);
}

// -- PageScroll --------------------------------------------------------------------------------
void PageScroll::Awake() {
  if (!m_scrollRect) m_scrollRect = GetComponent<ui::ScrollRect>();
  ui::ScrollRect* sr = m_scrollRect.get();
  if (!sr) {
    engine::Log::Warning("PageScroll on {}: no scroll view", gameObject()->path());
    return;
  }
  // Pages are counted once, so children added later are not taken into account.
  if (ui::RectTransform* content = sr->content.get()) m_pageCount = content->transform()->childCount();
  if (sr->horizontal && sr->horizontalScrollbar)
    m_scrollbar = sr->horizontalScrollbar.get();
  else if (sr->vertical && sr->verticalScrollbar)
    m_scrollbar = sr->verticalScrollbar.get();
  // Starting with the current value as the target holds the view in place until the first touch.
  if (ui::Scrollbar* bar = m_scrollbar.get()) m_scrollBarTargetValue = bar->value();
}

int PageScroll::ClosestPage(float value) const {
  // Fewer than two pages would make the divisor below zero.
  if (m_pageCount < 2) return 0;
  int best = 0;
  float bestDistance = INFINITY;
  for (int i = 0; i < m_pageCount; ++i) {
    // Pages are spread evenly over the bar from 0 to 1. With 5 pages they sit at 0, 0.25, 0.5,
    // 0.75 and 1, so a value of 0.6 belongs to page 2. On a tie the lower page wins.
    float d = std::abs(value - static_cast<float>(i) / static_cast<float>(m_pageCount - 1));
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

void PageScroll::Update() {
  ui::Scrollbar* bar = m_scrollbar.get();
  ui::ScrollRect* sr = m_scrollRect.get();
  if (m_isPointerDowning || !bar || !sr) return;
  // A negative target means that no page has been chosen since the last press. The view first
  // coasts after release, and the nearest page is picked only once it is slower than the
  // threshold.
  if (m_scrollBarTargetValue < 0 && m_pageCount >= 2) {
    Vector2 v = sr->velocity();
    float speed = sr->horizontal ? std::abs(v.x) : std::abs(v.y);
    if (speed < m_enableControlSpeedLength)
      m_scrollBarTargetValue = static_cast<float>(ClosestPage(bar->value())) / static_cast<float>(m_pageCount - 1);
  }
  if (m_scrollBarTargetValue >= 0) {
    // The scroll view's own inertia is cleared each frame, or it would pull against the smoothing.
    // SmoothDamp keeps its speed in m_currentVelocity between frames.
    sr->setVelocity({0, 0});
    bar->setValue(engine::Mathf::SmoothDamp(bar->value(), m_scrollBarTargetValue, m_currentVelocity, m_smoothTime,
                                            engine::Time::deltaTime()));
  }
}

void PageScroll::OnPointerDown(ui::PointerEventData&) {
  m_isPointerDowning = true;
  // Drops the chosen page, so Update picks a new one after the pointer is released.
  m_scrollBarTargetValue = -1;
}

void PageScroll::OnPointerUp(ui::PointerEventData&) { m_isPointerDowning = false; }

void PageScroll::Reflect(engine::TypeBuilder<PageScroll>& t) {
  t.Field("m_smoothTime", &PageScroll::m_smoothTime)
      .Field("m_enableControlSpeedLength", &PageScroll::m_enableControlSpeedLength)
      .Field("m_scrollRect", &PageScroll::m_scrollRect)
      .Field("m_scrollbar", &PageScroll::m_scrollbar);
}

// -- ImageHitTestMinAlpha ----------------------------------------------------------------------
void ImageHitTestMinAlpha::Awake() {
  if (!m_image) m_image = GetComponent<ui::Image>();
  // The threshold is copied once, so changing this component's field later does not reach the
  // image.
  if (ui::Image* image = m_image.get()) image->alphaHitTestMinimumThreshold = alphaHitTestMinimumThreshold;
}

void ImageHitTestMinAlpha::Reflect(engine::TypeBuilder<ImageHitTestMinAlpha>& t) {
  t.Field("alphaHitTestMinimumThreshold", &ImageHitTestMinAlpha::alphaHitTestMinimumThreshold)
      .Field("m_image", &ImageHitTestMinAlpha::m_image);
}

// -- RenderTextureUISetter ---------------------------------------------------------------------
void RenderTextureUISetter::Acquire() {
  // A size of zero or less is raised to 1, so a texture with a valid size is always requested.
  int w = std::max(1, renderTextureSize.x), h = std::max(1, renderTextureSize.y);
  m_renderTexture = engine::RenderTexture::GetTemporary(w, h, depthBuffer, renderTextureFormat);
  if (ui::RawImage* raw = rawImage.get()) raw->setExternalTexture(m_renderTexture ? m_renderTexture->id() : 0);
  if (engine::Camera* c = cam.get()) {
    c->setTargetTexture(m_renderTexture);
    c->setClearFlags(engine::CameraClearFlags::SolidColor);
    engine::Color bg = c->backgroundColor();
    // With a solid clear colour of alpha 0, areas where the camera draws nothing stay transparent
    // in the UI.
    bg.a = 0;
    c->setBackgroundColor(bg);
  }
}

void RenderTextureUISetter::OnEnable() { Acquire(); }

void RenderTextureUISetter::Update() {
  // A texture that exists but has lost its storage is created again in place, so the camera and
  // the image keep their links to it. Only when there is none is a new one acquired and connected.
  if (!m_renderTexture || !m_renderTexture->IsCreated()) {
    if (m_renderTexture) m_renderTexture->Create();
    else Acquire();
  }
}

void RenderTextureUISetter::OnDisable() {
  // The camera and the image let go of the texture before it is returned, because a released
  // temporary texture may be handed to another user.
  if (engine::Camera* c = cam.get()) c->setTargetTexture(nullptr);
  if (ui::RawImage* raw = rawImage.get()) raw->setExternalTexture(0);
  engine::RenderTexture::ReleaseTemporary(m_renderTexture);
  m_renderTexture = nullptr;
}

void RenderTextureUISetter::Reflect(engine::TypeBuilder<RenderTextureUISetter>& t) {
  t.Field("rawImage", &RenderTextureUISetter::rawImage)
      .Field("cam", &RenderTextureUISetter::cam)
      .Field("renderTextureSize", &RenderTextureUISetter::renderTextureSize)
      .Field("depthBuffer", &RenderTextureUISetter::depthBuffer)
      .Field("renderTextureFormat", &RenderTextureUISetter::renderTextureFormat);
}

}  // namespace framework
