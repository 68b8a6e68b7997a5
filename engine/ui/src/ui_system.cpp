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

#ifdef RUNNER_UI_WITH_INPUT
#include "engine/input/input.h"
#endif
#ifdef RUNNER_UI_WITH_RENDER
#include "engine/render/draw2d.h"
#include "engine/render/screen.h"
#include "engine/render/texture.h"
#endif

namespace engine::ui {

namespace {
UiSystem* g_current = nullptr;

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

#ifdef RUNNER_UI_WITH_RENDER
  struct CachedTexture {
    std::shared_ptr<Texture2D> texture;
    uint64_t uid = 0;
    uint32_t version = 0;
    int64_t lastFrame = 0;
  };
  std::unordered_map<const Bitmap*, CachedTexture> textures;
  Renderer::OverlayId overlayPass = -1, immediatePass = -1;
  std::vector<Vertex2D> scratch;
#endif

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
      const Rect r = rt->worldRect();
      st.clip = st.clipped ? Intersect(st.clip, r) : r;
      st.clipped = true;
    }
  }
  for (auto& child : o->children()) Walk(child.get(), st, pass, safeAnchors, false);
}

// ---------------------------------------------------------------------------------------------
UiSystem::UiSystem(engine::Engine& engine) : impl_(std::make_unique<Impl>()), engine_(engine) {
  if (g_current) Log::Warning("UiSystem: a second interface system replaces the first");
  g_current = this;
  engine.SetSubsystem(SubsystemSlot::Interface, this);
#ifdef RUNNER_UI_WITH_RENDER
  // Drawn after the 3D cameras; the overlay passes of other modules (ads, dialogs) use higher orders.
  // Canvases draw after the 3D cameras; other modules' overlay passes (ads, dialogs) use orders
  // between the two; the immediate-mode overlay draws above everything.
  impl_->overlayPass = Renderer::AddOverlayPass(100, [this] {
    if (!sink_) DrawThroughRenderer(canvasList_);
  });
  impl_->immediatePass = Renderer::AddOverlayPass(1 << 20, [this] {
    if (!sink_) DrawThroughRenderer(overlayList_);
  });
#endif
}

void UiSystem::DrawThroughRenderer(const DrawList& list) {
#ifdef RUNNER_UI_WITH_RENDER
  Impl& m = *impl_;
  const int64_t frame = Time::frameCount();
  static_assert(sizeof(Vertex) == sizeof(Vertex2D));
  for (const DrawCommand& c : list.commands()) {
    TextureId tex = c.texture.external;
    if (const Bitmap* b = c.texture.bitmap) {
      Impl::CachedTexture& t = m.textures[b];
      if (!t.texture || t.uid != b->uid || t.texture->width() != b->width || t.texture->height() != b->height) {
        t.texture = std::make_shared<Texture2D>(b->width, b->height);
        t.uid = b->uid;
        t.version = 0;
      }
      if (t.version != b->version && !b->pixels.empty()) {
        t.texture->UpdateRegion(0, 0, b->width, b->height, b->pixels.data(),
                                b->channels == 1 ? TextureFormat::Alpha8 : TextureFormat::RGBA32);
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
#else
  (void)list;
#endif
}

UiSystem::~UiSystem() {
#ifdef RUNNER_UI_WITH_RENDER
  if (impl_->overlayPass >= 0) Renderer::RemoveOverlayPass(impl_->overlayPass);
  if (impl_->immediatePass >= 0) Renderer::RemoveOverlayPass(impl_->immediatePass);
#endif
  if (engine_.subsystem(SubsystemSlot::Interface) == this) engine_.SetSubsystem(SubsystemSlot::Interface, nullptr);
  if (g_current == this) {
    g_current = nullptr;
    ImmediateOverlay::Shutdown();  // the overlay's windows and context end with the interface
  }
}

UiSystem* UiSystem::current() { return g_current; }

void UiSystem::SetPointerFeed(PointerFeed feed) { impl_->feed = std::move(feed); }

void UiSystem::SetScreen(Vector2 size, Rect safeArea) {
  impl_->fixedScreen = size.x > 0 && size.y > 0;
  impl_->screen = size;
  impl_->safe = safeArea;
}

Vector2 UiSystem::screenSize() const {
#ifdef RUNNER_UI_WITH_RENDER
  if (!impl_->fixedScreen) return {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
#endif
  return impl_->screen;
}

Rect UiSystem::safeArea() const {
#ifdef RUNNER_UI_WITH_RENDER
  if (!impl_->fixedScreen) return Screen::safeArea();
#endif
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
    m.Walk(c->gameObject(), Impl::WalkState{}, pass, safeAnchors, true);
    m.passes.push_back(std::move(pass));
  }
  m.layoutValid = true;
}

void UiSystem::RaycastAll(const Vector2& p, std::vector<Graphic*>& out) {
  out.clear();
  if (!impl_->layoutValid) Layout();
  for (auto it = impl_->passes.rbegin(); it != impl_->passes.rend(); ++it) {
    if (!it->screenSpace) continue;  // world-space canvases need a camera ray (not handled)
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
#ifdef RUNNER_UI_WITH_INPUT
  for (int i = 0; i < Input::touchCount(); ++i) {
    const Touch t = Input::GetTouch(i);
    const bool down = t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled;
    out.push_back({t.fingerId, t.position, down});
  }
  if (Input::mousePresent()) {
    const Vector3 mp = Input::mousePosition();
    out.push_back({kMousePointerId, {mp.x, mp.y}, Input::GetMouseButton(0) || Input::GetMouseButtonDown(0)});
  }
#endif
}
}  // namespace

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
  for (const Impl::Pass& pass : m.passes) {
    if (!pass.screenSpace) continue;  // world-space canvases are not drawn by the overlay pass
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
#ifdef RUNNER_UI_WITH_RENDER
  drawing_ = drawing_ || Renderer::isDrawing();
#endif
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
}

void UiSystem::Render() {
  if (sink_) sink_(canvasList_, overlayList_);
}

// ---------------------------------------------------------------------------------------------
Object* EventSystem::currentSelectedGameObject() { return g_current ? g_current->selected() : nullptr; }
void EventSystem::SetSelectedGameObject(Object* o) {
  if (g_current) g_current->setSelected(o);
}
bool EventSystem::IsPointerOverGameObject() { return g_current && g_current->pointerOver(kMousePointerId); }
bool EventSystem::IsPointerOverGameObject(int id) { return g_current && g_current->pointerOver(id); }
float EventSystem::pixelDragThreshold() { return g_current ? g_current->dragThreshold : 10.0f; }
void EventSystem::setPixelDragThreshold(float px) {
  if (g_current) g_current->dragThreshold = std::max(0.0f, px);
}

}  // namespace engine::ui
