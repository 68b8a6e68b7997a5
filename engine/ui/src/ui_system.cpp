#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/ui/components.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "engine/ui/layout.h"
#include "engine/ui/module.h"
#include "engine/ui/overlay.h"

#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/draw2d.h"
#include "engine/render/screen.h"
#include "engine/render/texture.h"

namespace engine::ui {

namespace {
UiSystem* Current() { return engine::Engine::FindCurrent<UiSystem>(); }

template <typename T>
T* FindHandler(Object* o, Object** where = nullptr) {
  for (; o; o = o->parentObject()) {
    for (auto& c : o->components()) {
      if (!c->isActiveAndEnabled()) continue;
      if (auto* h = dynamic_cast<T*>(c.get())) {
        if (where) *where = o;
        return h;
      }
    }
  }
  return nullptr;
}

// Handlers of type T on exactly this object.
template <typename T, typename F>
void ExecuteOn(Object* o, F&& f) {
  if (!o) return;
  for (auto& c : o->components())
    if (c->isActiveAndEnabled())
      if (auto* h = dynamic_cast<T*>(c.get())) {
        f(h);
        return;
      }
}

Rect Intersect(const Rect& a, const Rect& b) {
  const float x0 = std::max(a.xMin(), b.xMin()), y0 = std::max(a.yMin(), b.yMin());
  const float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
  return Rect(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
}

bool Inside(const Rect& r, const Vector2& p) {
  return p.x >= r.xMin() && p.x <= r.xMax() && p.y >= r.yMin() && p.y <= r.yMax();
}

// World to canvas-local space of a world-space canvas; false when its scale collapses the plane.
bool CanvasWorldToLocal(const Canvas& c, Matrix4& out) {
  const Matrix4& m = c.transform()->localToWorldMatrix();
  const float det = glm::determinant(m);
  if (!(std::abs(det) > 1e-12f) || !std::isfinite(det)) return false;
  out = glm::inverse(m);
  return true;
}

// Axis-aligned bounds of a rect's corners in canvas-local space (masks on world-space canvases).
Rect BoundsIn(const Matrix4& worldToCanvas, const RectTransform& rt) {
  Vector3 c[4];
  rt.GetWorldCorners(c);
  float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  for (int i = 0; i < 4; ++i) {
    const Vector3 p = MultiplyPoint(worldToCanvas, c[i]);
    x0 = i ? std::min(x0, p.x) : p.x, x1 = i ? std::max(x1, p.x) : p.x;
    y0 = i ? std::min(y0, p.y) : p.y, y1 = i ? std::max(y1, p.y) : p.y;
  }
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

// A vertex part way from a to b (position, uv and each colour byte).
Vertex Lerp(const Vertex& a, const Vertex& b, float t) {
  Vertex r;
  r.x = a.x + (b.x - a.x) * t;
  r.y = a.y + (b.y - a.y) * t;
  r.u = a.u + (b.u - a.u) * t;
  r.v = a.v + (b.v - a.v) * t;
  r.rgba = 0;
  for (int s = 0; s < 32; s += 8) {
    const float ca = static_cast<float>((a.rgba >> s) & 0xffu), cb = static_cast<float>((b.rgba >> s) & 0xffu);
    r.rgba |= static_cast<uint32_t>(std::clamp(std::lround(ca + (cb - ca) * t), 0L, 255L)) << s;
  }
  return r;
}

// Cuts a convex polygon down to the part inside `r` (one rect edge at a time). A mask on a
// world-space canvas cannot be a scissor rectangle once projected, so it clips the geometry.
void ClipPolygon(std::vector<Vertex>& poly, std::vector<Vertex>& tmp, const Rect& r) {
  for (int edge = 0; edge < 4 && !poly.empty(); ++edge) {
    auto dist = [&](const Vertex& v) {
      switch (edge) {
        case 0: return v.x - r.xMin();
        case 1: return r.xMax() - v.x;
        case 2: return v.y - r.yMin();
        default: return r.yMax() - v.y;
      }
    };
    tmp.clear();
    for (size_t i = 0; i < poly.size(); ++i) {
      const Vertex& a = poly[i];
      const Vertex& b = poly[(i + 1) % poly.size()];
      const float da = dist(a), db = dist(b);
      if (da >= 0) tmp.push_back(a);
      if ((da >= 0) != (db >= 0)) tmp.push_back(Lerp(a, b, da / (da - db)));
    }
    poly.swap(tmp);
  }
}

// The camera showing a world-space canvas: the camera on its worldCamera object when that is
// set, else the main camera; none when that camera is off or draws into a texture.
Camera* CanvasCamera(const Canvas& c) {
  Camera* cam = nullptr;
  if (Object* o = c.worldCamera.get()) {
    cam = o->GetComponent<Camera>();
  } else {
    cam = Camera::main();
  }
  if (!cam || !cam->isActiveAndEnabled() || cam->targetTexture()) return nullptr;
  return cam;
}

// Canvas-local points to the camera's screen pixels, with the camera's own projection rules
// (the same arithmetic as Camera::WorldToScreenPoint, with the matrices computed once).
struct CanvasProjection {
  Matrix4 canvasToCamera{1};
  Vector2 half{1, 1};
  bool orthographic = false;
  float nearPlane = 0.3f;
  Rect pixels;

  CanvasProjection(const Camera& cam, const Canvas& canvas) {
    canvasToCamera = cam.worldToCameraMatrix() * canvas.transform()->localToWorldMatrix();
    orthographic = cam.orthographic();
    const float aspect = cam.aspect();
    if (orthographic) {
      half = {cam.orthographicSize() * aspect, cam.orthographicSize()};
    } else {
      const float t = std::tan(glm::radians(std::clamp(cam.fieldOfView(), 0.01f, 179.0f)) * 0.5f);
      half = {t * aspect, t};
    }
    nearPlane = std::max(cam.nearClipPlane(), 1e-4f);
    pixels = cam.pixelRect();
  }
  // Replaces the vertex's canvas-local position by its screen position; false when the point
  // lies behind the camera's near plane.
  bool Project(Vertex& v) const {
    const Vector3 c = MultiplyPoint(canvasToCamera, {v.x, v.y, 0});
    if (!(c.z >= nearPlane)) return false;
    const float sx = orthographic ? c.x / half.x : c.x / (c.z * half.x);
    const float sy = orthographic ? c.y / half.y : c.y / (c.z * half.y);
    v.x = pixels.x + (sx + 1) * 0.5f * pixels.width;
    v.y = pixels.y + (sy + 1) * 0.5f * pixels.height;
    return true;
  }
};
}  // namespace

struct UiSystem::Impl {
  bool fixedScreen = false;
  Vector2 screen{540, 960};
  Rect safe{0, 0, 540, 960};
  PointerFeed feed;

  struct Entry {
    Graphic* graphic;
    RectTransform* rect;
    float alpha;
    bool blocks;
    bool clipped;
    Rect clip;
  };
  struct Pass {
    Canvas* canvas;
    bool screenSpace;
    std::vector<Entry> entries;
    // World-space canvases: world to canvas-local space at layout time (masks are kept in
    // canvas-local space); `valid` is false when the canvas has no usable plane.
    Matrix4 worldToCanvas{1};
    bool valid = true;
  };
  std::vector<Pass> passes;  // draw order (ascending sortingOrder)
  std::vector<ScrollRect*> scrolls;  // active scroll views found by the last layout
  bool layoutValid = false;

  struct PointerState {
    PointerEventData data;
    Ref<Object> press, clickAtPress, drag;
    bool wasDown = false;
    bool seen = false;
    bool over = false;
    Vector2 last{0};
  };
  std::map<int, PointerState> pointers;
  Ref<Object> selected;
  std::vector<PointerSample> samples;

  struct CachedTexture {
    std::shared_ptr<Texture2D> texture;
    uint64_t uid = 0;
    uint32_t version = 0;
    int64_t lastFrame = 0;
  };
  std::unordered_map<const Bitmap*, CachedTexture> textures;
  Renderer::OverlayId overlayPass = -1, immediatePass = -1;
  std::vector<Vertex2D> scratch;
  // Scratch for world-space canvases: their geometry in canvas-local space, then projected.
  DrawList worldLocal;
  std::vector<Vertex> poly, polyTmp, projected;
  std::vector<uint32_t> projectedIdx;
  std::vector<uint8_t> inFront;
  void DrawWorldCanvases(DrawList& out);
  void RaycastWorld(const Vector2& screen, std::vector<Graphic*>& out);

  struct WalkState {
    float alpha = 1;
    bool blocks = true;
    bool clipped = false;
    Rect clip;
  };
  void Walk(Object* o, const WalkState& st, Pass& pass, const Rect& safeAnchors, bool root);
};

void UiSystem::Impl::Walk(Object* o, const WalkState& in, Pass& pass, const Rect& safeAnchors, bool root) {
  if (!o->activeInHierarchy()) return;
  WalkState st = in;
  RectTransform* rt = o->GetComponent<RectTransform>();
  if (rt && !root) {
    if (SafeAreaFitter* f = o->GetComponent<SafeAreaFitter>(); f && f->isActiveAndEnabled()) {
      AnchorLayout l = rt->layout();
      l.anchorMin = safeAnchors.min();
      l.anchorMax = safeAnchors.max();
      l.anchoredPosition = {0, 0};
      l.sizeDelta = {0, 0};
      rt->setLayout(l);
    }
    if (ContentSizeFitter* f = o->GetComponent<ContentSizeFitter>(); f && f->isActiveAndEnabled()) f->Fit();
    rt->Apply();
  }
  if (ScrollRect* s = o->GetComponent<ScrollRect>(); s && s->isActiveAndEnabled()) scrolls.push_back(s);
  if (CanvasGroup* g = o->GetComponent<CanvasGroup>(); g && g->isActiveAndEnabled()) {
    const float a = Mathf::Clamp01(g->alpha);
    st.alpha = g->ignoreParentGroups ? a : st.alpha * a;
    st.blocks = g->ignoreParentGroups ? g->blocksRaycasts : (st.blocks && g->blocksRaycasts);
  }
  if (rt) {
    if (LayoutGroup* lg = o->GetComponent<LayoutGroup>(); lg && lg->isActiveAndEnabled()) lg->Arrange();
    for (auto& c : o->components())
      if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->enabled())
        pass.entries.push_back({g, rt, st.alpha, st.blocks, st.clipped, st.clip});
    if (RectMask2D* m = o->GetComponent<RectMask2D>(); m && m->isActiveAndEnabled()) {
      const Rect r = pass.screenSpace ? rt->worldRect() : BoundsIn(pass.worldToCanvas, *rt);
      st.clip = st.clipped ? Intersect(st.clip, r) : r;
      st.clipped = true;
    }
  }
  for (auto& child : o->children()) Walk(child.get(), st, pass, safeAnchors, false);
}

// ---------------------------------------------------------------------------------------------
UiSystem::UiSystem(engine::Engine& engine) : impl_(std::make_unique<Impl>()), engine_(engine) {
  RegisterUiTypes(engine);
  // Drawn after the 3D cameras; the overlay passes of other modules (ads, dialogs) use higher orders.
  // Canvases draw after the 3D cameras; other modules' overlay passes (ads, dialogs) use orders
  // between the two; the immediate-mode overlay draws above everything.
  impl_->overlayPass = Renderer::AddOverlayPass(100, [this] {
    if (!sink_) DrawThroughRenderer(canvasList_);
  });
  impl_->immediatePass = Renderer::AddOverlayPass(1 << 20, [this] {
    if (!sink_) DrawThroughRenderer(overlayList_);
  });
}

void UiSystem::DrawThroughRenderer(const DrawList& list) {
  Impl& m = *impl_;
  const int64_t frame = Time::frameCount();
  static_assert(sizeof(Vertex) == sizeof(Vertex2D));
  for (const DrawCommand& c : list.commands()) {
    TextureId tex = c.texture.external;
    if (const Bitmap* b = c.texture.bitmap) {
      Impl::CachedTexture& t = m.textures[b];
      // Coverage (the font atlas) stays one byte a pixel on the texture too.
      const TextureFormat format = b->channels == 1 ? TextureFormat::Alpha8 : TextureFormat::RGBA32;
      if (!t.texture || t.uid != b->uid || t.texture->width() != b->width || t.texture->height() != b->height ||
          t.texture->format() != format) {
        t.texture = std::make_shared<Texture2D>(b->width, b->height, format);
        t.texture->setPremultiplied(b->premultiplied && b->channels == 4);
        t.texture->setMipmaps(b->mipmaps);
        t.texture->setKeepsPixels(false);  // the bitmap or its source keeps the picture; always written whole
        t.uid = b->uid;
        t.version = 0;
      }
      if (t.version != b->version && b->pixels.empty() && b->source) {
        // Its pixels wait packed for the first draw, or went to an earlier texture, let go since:
        // read them again (a failure is logged once and leaves the picture transparent). Where
        // nothing goes to a GPU, they stay with the bitmap as every picture's do there.
        std::vector<uint8_t> rgba;
        if (!b->source->Reload(*b, rgba)) {
          t.version = b->version;
        } else if (Renderer::isDrawing()) {
          t.texture->SetPixels(std::move(rgba));
          t.version = b->version;
        } else {
          const_cast<Bitmap&>(*b).pixels = std::move(rgba);
        }
      }
      if (t.version != b->version && !b->pixels.empty()) {
        if (b->source && Renderer::isDrawing()) {
          // The texture takes the pixels and frees them once on the GPU. A bitmap with a source
          // is never const (a sprite's) and hands its pixels over.
          Bitmap& picture = const_cast<Bitmap&>(*b);
          picture.source->Releasing(picture);
          t.texture->SetPixels(std::move(picture.pixels));
        } else {
          t.texture->UpdateRegion(0, 0, b->width, b->height, b->pixels.data(), format);
        }
        t.version = b->version;
      }
      t.lastFrame = frame;
      tex = t.texture->id();
    }
    Draw2D::DrawTriangles(reinterpret_cast<const Vertex2D*>(list.vertices().data() + c.firstVertex), c.vertexCount,
                          list.indices().data() + c.firstIndex, c.indexCount, tex, c.clipped ? &c.clip : nullptr);
  }
  // Forget textures of pictures not drawn for a while (their bitmaps may be gone).
  std::erase_if(m.textures, [frame](auto& kv) { return frame - kv.second.lastFrame > 600; });
}

UiSystem::~UiSystem() {
  if (impl_->overlayPass >= 0) Renderer::RemoveOverlayPass(impl_->overlayPass);
  if (impl_->immediatePass >= 0) Renderer::RemoveOverlayPass(impl_->immediatePass);
  if (engine_.subsystem(SubsystemSlot::Interface) == this) engine_.SetSubsystem(SubsystemSlot::Interface, nullptr);
  ImmediateOverlay::Shutdown();  // the overlay's windows and context end with the interface
}

UiSystem* UiSystem::current() { return Current(); }

void UiSystem::SetPointerFeed(PointerFeed feed) { impl_->feed = std::move(feed); }

void UiSystem::SetScreen(Vector2 size, Rect safeArea) {
  impl_->fixedScreen = size.x > 0 && size.y > 0;
  impl_->screen = size;
  impl_->safe = safeArea;
}

Vector2 UiSystem::screenSize() const {
  if (!impl_->fixedScreen) return {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
  return impl_->screen;
}

Rect UiSystem::safeArea() const {
  if (!impl_->fixedScreen) return Screen::safeArea();
  return impl_->safe;
}

Object* UiSystem::selected() const { return impl_->selected.get(); }
void UiSystem::setSelected(Object* o) { impl_->selected = o; }
bool UiSystem::pointerOver(int id) const {
  auto it = impl_->pointers.find(id);
  return it != impl_->pointers.end() && it->second.over;
}

// ---------------------------------------------------------------------------------------------
void UiSystem::Layout() {
  Impl& m = *impl_;
  m.passes.clear();
  m.scrolls.clear();
  const Vector2 screen = screenSize();
  Vector2 amin, amax;
  SafeAreaAnchors(safeArea(), screen, amin, amax);
  const Rect safeAnchors(amin.x, amin.y, amax.x - amin.x, amax.y - amin.y);
  std::vector<Canvas*> canvases = Canvas::All();
  std::stable_sort(canvases.begin(), canvases.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  for (Canvas* c : canvases) {
    if (!c->isActiveAndEnabled()) continue;
    c->FitScreen(screen);
    Impl::Pass pass{c, c->renderMode == RenderMode::ScreenSpaceOverlay, {}};
    if (!pass.screenSpace) pass.valid = CanvasWorldToLocal(*c, pass.worldToCanvas);
    m.Walk(c->gameObject(), Impl::WalkState{}, pass, safeAnchors, true);
    m.passes.push_back(std::move(pass));
  }
  m.layoutValid = true;
}

void UiSystem::RaycastAll(const Vector2& p, std::vector<Graphic*>& out) {
  out.clear();
  if (!impl_->layoutValid) Layout();
  for (auto it = impl_->passes.rbegin(); it != impl_->passes.rend(); ++it) {
    if (!it->screenSpace) continue;  // world-space canvases follow, through camera rays
    for (auto e = it->entries.rbegin(); e != it->entries.rend(); ++e) {
      Graphic* g = e->graphic;
      if (!g->raycastTarget || !e->blocks || !g->isActiveAndEnabled()) continue;
      if (e->clipped && !(p.x >= e->clip.xMin() && p.x <= e->clip.xMax() && p.y >= e->clip.yMin() && p.y <= e->clip.yMax()))
        continue;
      if (!e->rect->ContainsWorldPoint(p)) continue;
      if (!g->HitTest(e->rect->WorldToLocal(p), e->rect->rect())) continue;
      out.push_back(g);
    }
  }
  impl_->RaycastWorld(p, out);
}

// The screen point's camera ray meets each world-space canvas's plane; the canvases are tried
// nearest hit first, and inside one canvas the later-drawn graphic first.
void UiSystem::Impl::RaycastWorld(const Vector2& p, std::vector<Graphic*>& out) {
  struct Candidate {
    const Pass* pass;
    float distance;
    Vector3 hit;
  };
  std::vector<Candidate> candidates;
  for (const Pass& pass : passes) {
    if (pass.screenSpace || !pass.valid || pass.entries.empty()) continue;
    const Camera* cam = CanvasCamera(*pass.canvas);
    if (!cam || !Inside(cam->pixelRect(), p)) continue;
    const Ray ray = cam->ScreenPointToRay({p.x, p.y, 0});
    const Transform* t = pass.canvas->transform();
    const Vector3 n = t->forward();
    const float denom = Vec3::Dot(ray.direction, n);
    if (std::abs(denom) < 1e-6f) continue;  // the ray runs along the plane
    const float d = Vec3::Dot(t->position() - ray.origin, n) / denom;
    if (!(d >= 0)) continue;  // behind the near plane (the ray starts on it)
    const Vector3 hit = ray.GetPoint(d);
    if (Vec3::Dot(hit - cam->transform()->position(), cam->transform()->forward()) > cam->farClipPlane()) continue;
    candidates.push_back({&pass, d, hit});
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
  for (const Candidate& c : candidates) {
    Matrix4 toCanvas;
    if (!CanvasWorldToLocal(*c.pass->canvas, toCanvas)) continue;
    const Vector3 onCanvas = MultiplyPoint(toCanvas, c.hit);
    for (auto e = c.pass->entries.rbegin(); e != c.pass->entries.rend(); ++e) {
      Graphic* g = e->graphic;
      if (!g->raycastTarget || !e->blocks || !g->isActiveAndEnabled()) continue;
      if (e->clipped && !Inside(e->clip, {onCanvas.x, onCanvas.y})) continue;
      const Matrix4& m = e->rect->transform()->localToWorldMatrix();
      if (!(std::abs(glm::determinant(m)) > 1e-12f)) continue;
      const Vector3 l = MultiplyPoint(glm::inverse(m), c.hit);
      const Rect r = e->rect->rect();
      if (!Inside(r, {l.x, l.y})) continue;
      if (!g->HitTest({l.x, l.y}, r)) continue;
      out.push_back(g);
    }
  }
}

// World-space canvases, farthest first: each graphic draws in canvas-local space, then every
// triangle is cut to its mask, projected through the canvas's camera and dropped when a corner
// lies behind the near plane.
void UiSystem::Impl::DrawWorldCanvases(DrawList& out) {
  struct Item {
    const Pass* pass;
    const Camera* camera;
    float depth;
  };
  std::vector<Item> items;
  for (const Pass& pass : passes) {
    if (pass.screenSpace || !pass.valid || pass.entries.empty()) continue;
    const Camera* cam = CanvasCamera(*pass.canvas);
    if (!cam) continue;
    const Vector3 rel = pass.canvas->transform()->position() - cam->transform()->position();
    items.push_back({&pass, cam, Vec3::Dot(rel, cam->transform()->forward())});
  }
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.depth > b.depth; });
  for (const Item& item : items) {
    Matrix4 toCanvas;
    if (!CanvasWorldToLocal(*item.pass->canvas, toCanvas)) continue;
    const float canvasScale = std::abs(item.pass->canvas->transform()->lossyScale().y);
    worldLocal.Clear();
    for (const Entry& e : item.pass->entries) {
      if (!e.graphic->isActiveAndEnabled() || e.alpha <= 0) continue;
      if (e.clipped) {
        if (e.clip.width <= 0 || e.clip.height <= 0) continue;
        worldLocal.PushClip(e.clip);
      }
      DrawContext ctx;
      ctx.list = &worldLocal;
      ctx.localToScreen = toCanvas * e.rect->transform()->localToWorldMatrix();
      ctx.alpha = e.alpha;
      ctx.pixelScale = canvasScale > 0 ? std::abs(e.rect->transform()->lossyScale().y) / canvasScale : 1.0f;
      e.graphic->Draw(ctx);
      if (e.clipped) worldLocal.PopClip();
    }
    const CanvasProjection proj(*item.camera, *item.pass->canvas);
    const auto& verts = worldLocal.vertices();
    const auto& idx = worldLocal.indices();
    for (const DrawCommand& c : worldLocal.commands()) {
      projected.clear();
      projectedIdx.clear();
      if (!c.clipped) {
        // Shared corners are projected once; a triangle stays when all three are in front.
        projected.assign(verts.begin() + c.firstVertex, verts.begin() + c.firstVertex + c.vertexCount);
        inFront.assign(projected.size(), 0);
        for (size_t i = 0; i < projected.size(); ++i) inFront[i] = proj.Project(projected[i]) ? 1 : 0;
        for (uint32_t i = 0; i + 2 < c.indexCount; i += 3) {
          const uint32_t* t = &idx[c.firstIndex + i];
          if (inFront[t[0]] && inFront[t[1]] && inFront[t[2]]) projectedIdx.insert(projectedIdx.end(), t, t + 3);
        }
      }
      for (uint32_t i = 0; c.clipped && i + 2 < c.indexCount; i += 3) {
        poly.clear();
        for (uint32_t k = 0; k < 3; ++k) poly.push_back(verts[c.firstVertex + idx[c.firstIndex + i + k]]);
        if (c.clipped) ClipPolygon(poly, polyTmp, c.clip);
        if (poly.size() < 3) continue;
        bool visible = true;
        for (Vertex& v : poly) visible = visible && proj.Project(v);
        if (!visible) continue;
        const auto base = static_cast<uint32_t>(projected.size());
        projected.insert(projected.end(), poly.begin(), poly.end());
        for (uint32_t k = 1; k + 1 < poly.size(); ++k) projectedIdx.insert(projectedIdx.end(), {base, base + k, base + k + 1});
      }
      if (projectedIdx.empty()) continue;
      out.SetTexture(c.texture);
      out.AddTriangles(projected.data(), projected.size(), projectedIdx.data(), projectedIdx.size());
    }
    out.SetTexture({});
  }
}

Graphic* UiSystem::RaycastTop(const Vector2& p) {
  std::vector<Graphic*> hits;
  RaycastAll(p, hits);
  return hits.empty() ? nullptr : hits.front();
}

namespace {
void GatherSamples(const UiSystem::PointerFeed& feed, std::vector<PointerSample>& out) {
  out.clear();
  if (feed) {
    feed(out);
    return;
  }
  for (int i = 0; i < Input::touchCount(); ++i) {
    const Touch t = Input::GetTouch(i);
    const bool down = t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled;
    out.push_back({t.fingerId, t.position, down});
  }
  if (Input::mousePresent()) {
    const Vector3 mp = Input::mousePosition();
    out.push_back({kMousePointerId, {mp.x, mp.y}, Input::GetMouseButton(0) || Input::GetMouseButtonDown(0)});
  }
}
}  // namespace

void UiSystem::AfterInput() {
  Impl& m = *impl_;
  GatherSamples(m.feed, m.samples);
  bool laidOut = false;
  const bool overlayTakesMouse = ImmediateOverlay::wantsPointer() || Input::pointerCaptured();
  for (const PointerSample& s : m.samples) {
    auto it = m.pointers.find(s.id);
    const bool fresh = it == m.pointers.end() || (s.down && !it->second.wasDown);
    if (!fresh) continue;
    if (!laidOut) {
      Layout();  // this frame's elements (last frame's flush may have removed some)
      laidOut = true;
    }
    const bool over = !overlayTakesMouse && RaycastTop(s.position) != nullptr;
    m.pointers[s.id].over = over;
  }
}

void UiSystem::ProcessPointers() {
  Impl& m = *impl_;
  GatherSamples(m.feed, m.samples);
  // Pointers that vanished are released where they were last seen.
  for (auto& [id, ps] : m.pointers) ps.seen = false;
  for (const PointerSample& s : m.samples) m.pointers[s.id].seen = true;
  for (auto& [id, ps] : m.pointers)
    if (!ps.seen && ps.wasDown) m.samples.push_back({id, ps.last, false});

  // The developer overlay, or a full-screen layer of the platform (an ad, a host dialog), takes
  // new presses away from the interface underneath.
  const bool overlayTakesMouse = ImmediateOverlay::wantsPointer() || Input::pointerCaptured();
  for (const PointerSample& s : m.samples) {
    Impl::PointerState& ps = m.pointers[s.id];
    PointerEventData& d = ps.data;
    d.pointerId = s.id;
    d.delta = ps.wasDown || ps.data.position != Vector2(0) ? s.position - d.position : Vector2(0);
    d.position = s.position;
    Graphic* hit = (overlayTakesMouse && !ps.wasDown) ? nullptr : RaycastTop(s.position);
    Object* hitObj = hit ? hit->gameObject() : nullptr;
    ps.over = hitObj != nullptr;
    d.pointerCurrentRaycast = hitObj;
    d.pointerPress = ps.press.get();
    d.pointerDrag = ps.drag.get();

    if (s.down && !ps.wasDown) {
      d.pressPosition = s.position;
      d.delta = {0, 0};
      d.eligibleForClick = true;
      d.dragging = false;
      Object* downObj = nullptr;
      Object* clickObj = nullptr;
      Object* dragObj = nullptr;
      FindHandler<IPointerDownHandler>(hitObj, &downObj);
      FindHandler<IPointerClickHandler>(hitObj, &clickObj);
      FindHandler<IDragHandler>(hitObj, &dragObj);
      Object* press = downObj ? downObj : clickObj;
      ps.press = press;
      ps.clickAtPress = clickObj;
      ps.drag = dragObj;
      d.pointerPress = press;
      d.pointerDrag = dragObj;
      // Selection: an interactable selectable under the press becomes selected; else none.
      Selectable* sel = FindHandler<Selectable>(hitObj);
      m.selected = (sel && sel->IsInteractable()) ? sel->gameObject() : nullptr;
      if (downObj) ExecuteOn<IPointerDownHandler>(downObj, [&](IPointerDownHandler* h) { h->OnPointerDown(d); });
    } else if (s.down && ps.wasDown) {
      Object* dragObj = ps.drag.get();
      if (dragObj && !d.dragging && glm::length(s.position - d.pressPosition) >= dragThreshold) {
        d.dragging = true;
        ExecuteOn<IBeginDragHandler>(dragObj, [&](IBeginDragHandler* h) { h->OnBeginDrag(d); });
        // A drag taken by another object (a scroll view under a button) cancels the press.
        Object* press = ps.press.get();
        if (press && press != dragObj) {
          ExecuteOn<IPointerUpHandler>(press, [&](IPointerUpHandler* h) { h->OnPointerUp(d); });
          ps.press = nullptr;
          d.pointerPress = nullptr;
        }
        d.eligibleForClick = false;
      }
      if (d.dragging && dragObj && d.delta != Vector2(0))
        ExecuteOn<IDragHandler>(dragObj, [&](IDragHandler* h) { h->OnDrag(d); });
    } else if (!s.down && ps.wasDown) {
      Object* press = ps.press.get();
      if (press) ExecuteOn<IPointerUpHandler>(press, [&](IPointerUpHandler* h) { h->OnPointerUp(d); });
      Object* clickNow = nullptr;
      FindHandler<IPointerClickHandler>(hitObj, &clickNow);
      Object* clickAtPress = ps.clickAtPress.get();
      if (d.eligibleForClick && clickAtPress && clickNow == clickAtPress) {
        ++d.clickCount;
        ExecuteOn<IPointerClickHandler>(clickAtPress, [&](IPointerClickHandler* h) { h->OnPointerClick(d); });
      }
      if (d.dragging)
        if (Object* dragObj = ps.drag.get())
          ExecuteOn<IEndDragHandler>(dragObj, [&](IEndDragHandler* h) { h->OnEndDrag(d); });
      d.dragging = false;
      d.eligibleForClick = false;
      ps.press = nullptr;
      ps.clickAtPress = nullptr;
      ps.drag = nullptr;
    }
    ps.wasDown = s.down;
    ps.last = s.position;
  }
  std::erase_if(m.pointers, [](auto& kv) { return !kv.second.seen && !kv.second.wasDown; });
}

void UiSystem::BuildDrawLists() {
  Impl& m = *impl_;
  if (!m.layoutValid) Layout();
  canvasList_.Clear();
  m.DrawWorldCanvases(canvasList_);  // under every screen-space canvas
  for (const Impl::Pass& pass : m.passes) {
    if (!pass.screenSpace) continue;
    for (const Impl::Entry& e : pass.entries) {
      if (!e.graphic->isActiveAndEnabled() || e.alpha <= 0) continue;
      if (e.clipped) {
        if (e.clip.width <= 0 || e.clip.height <= 0) continue;
        canvasList_.PushClip(e.clip);
      }
      DrawContext ctx;
      ctx.list = &canvasList_;
      ctx.localToScreen = e.rect->transform()->localToWorldMatrix();
      ctx.alpha = e.alpha;
      ctx.pixelScale = std::abs(e.rect->transform()->lossyScale().y);
      e.graphic->Draw(ctx);
      if (e.clipped) canvasList_.PopClip();
    }
  }
}

void UiSystem::LateUpdate(float dt) {
  Impl& m = *impl_;
  drawing_ = drawing_ || Renderer::isDrawing();
  Layout();
  overlayList_.Clear();
  if (ImmediateOverlay::visible() && ImmediateOverlay::windowCount() > 0) {
    // The overlay follows the mouse, or the first finger on a touch screen.
    Vector2 p{-1, -1};
    bool down = false;
    // The first finger if any touches, else the mouse (touches are gathered first).
    std::vector<PointerSample> s;
    GatherSamples(m.feed, s);
    if (!s.empty()) p = s.front().position, down = s.front().down;
    ImmediateOverlay::Frame(dt, screenSize(), p, down, overlayList_);
  }
  ProcessPointers();
  const float udt = Time::unscaledDeltaTime();
  for (ScrollRect* s : m.scrolls) s->UpdateScroll(udt);
  // Handlers may have moved or toggled elements: lay out again before drawing.
  if (drawing_) {
    Layout();
    BuildDrawLists();
  }
  // The passes point at this frame's graphics, and the end of the frame frees what was destroyed:
  // a hit test made before the next layout (code between frames) lays out afresh.
  m.layoutValid = false;
}

void UiSystem::Render() {
  if (sink_) sink_(canvasList_, overlayList_);
}

// ---------------------------------------------------------------------------------------------
Object* EventSystem::currentSelectedGameObject() {
  UiSystem* ui = Current();
  return ui ? ui->selected() : nullptr;
}
void EventSystem::SetSelectedGameObject(Object* o) {
  if (UiSystem* ui = Current()) ui->setSelected(o);
}
bool EventSystem::IsPointerOverGameObject() { return IsPointerOverGameObject(kMousePointerId); }
bool EventSystem::IsPointerOverGameObject(int id) {
  UiSystem* ui = Current();
  return ui && ui->pointerOver(id);
}
float EventSystem::pixelDragThreshold() {
  UiSystem* ui = Current();
  return ui ? ui->dragThreshold : 10.0f;
}
void EventSystem::setPixelDragThreshold(float px) {
  if (UiSystem* ui = Current()) ui->dragThreshold = std::max(0.0f, px);
}

}  // namespace engine::ui
