/*
 * Gathers 2D triangles into one batch and hands it to the current device when the texture or clip
 * changes, the batch is full or the pass ends. Begin opens a pass and fixes its pixel size, the
 * draw calls append to the batch, and End flushes it. Pass state and overlay list are both reached
 * through ModuleState. RunOverlayPasses wraps each overlay callback in a pass of its own.
 */
#include "engine/render/draw2d.h"

#include <algorithm>
#include <cmath>

#include "device.h"
#include "engine/core/log.h"
#include "engine/render/screen.h"
#include "engine/core/module_state.h"

namespace engine {

uint32_t PackRgba(const Color& c) {
  // Clamping before scaling keeps a channel from spilling into its neighbour's byte: 0.5 gives
  // 128, 2.0 gives 255.
  auto b = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return b(c.r) | (b(c.g) << 8) | (b(c.b) << 16) | (b(c.a) << 24);
}

namespace {
struct Batch {
  std::vector<Vertex2D> vertices;
  std::vector<uint32_t> indices;
  TextureId texture = 0;
  bool clipped = false;
  Rect clip;
};
struct PassState {
  bool inPass = false;
  int width = 0, height = 0;
  Batch batch;
  Draw2D::Stats stats;
  bool warned = false;
};
PassState& P() { return ModuleState<PassState>(); }

struct Overlay {
  int order;
  int id;
  std::function<void()> draw;
};
struct OverlaysState {
  std::vector<Overlay> value;
  int nextId = 1;
};
std::vector<Overlay>& Overlays() { return ModuleState<OverlaysState>().value; }
// Not a hard cap: a single call with more vertices is still stored whole, in a batch it starts.
constexpr size_t kMaxBatchVertices = 65536;

void Flush() {
  auto& b = P().batch;
  if (b.indices.empty()) {
    b.vertices.clear();
    return;
  }
  auto& dev = renderdetail::CurrentDevice();
  // The device decides how many calls a batch costs (none on the null device), so the difference
  // is counted.
  int before = dev.stats.drawCalls;
  dev.Draw2D(b.vertices, b.indices, b.texture, b.clipped ? &b.clip : nullptr, P().width, P().height);
  P().stats.drawCalls += dev.stats.drawCalls - before;
  b.vertices.clear();
  b.indices.clear();
}

bool SameClip(const Batch& b, const Rect* clip) {
  // An unclipped batch may still hold an older rectangle in clip, so the flag decides first.
  if (!clip) return !b.clipped;
  return b.clipped && b.clip == *clip;
}
}  // namespace

void Draw2D::Begin(int width, int height) {
  // Ends a pass left open, so its batch is drawn at the old size; that pass is not resumed later.
  if (P().inPass) End();
  P().inPass = true;
  P().width = width > 0 ? width : Screen::width();
  P().height = height > 0 ? height : Screen::height();
  P().batch = {};
  ++P().stats.passes;
}

void Draw2D::End() {
  if (!P().inPass) return;
  Flush();
  P().inPass = false;
}

bool Draw2D::inPass() { return P().inPass; }
int Draw2D::width() { return P().width; }
int Draw2D::height() { return P().height; }
const Draw2D::Stats& Draw2D::stats() { return P().stats; }

void Draw2D::DrawTriangles(const Vertex2D* vertices, size_t vertexCount, const uint32_t* indices, size_t indexCount,
                           TextureId texture, const Rect* clip) {
  if (!P().inPass) {
    if (!P().warned) Log::Warning("Draw2D: drawing outside Begin/End is ignored");
    P().warned = true;
    return;
  }
  if (!vertices || !indices || vertexCount == 0 || indexCount < 3) return;
  if (clip && (clip->width <= 0 || clip->height <= 0)) return;  // fully clipped
  auto& b = P().batch;
  // Flush must run before the new texture and clip are stored, because it draws the old batch with
  // them. 65534 vertices plus a quad's 4 exceed the limit and start a new batch.
  if (b.texture != texture || !SameClip(b, clip) || b.vertices.size() + vertexCount > kMaxBatchVertices) {
    Flush();
    b.texture = texture;
    b.clipped = clip != nullptr;
    if (clip) b.clip = *clip;
  }
  uint32_t base = static_cast<uint32_t>(b.vertices.size());
  b.vertices.insert(b.vertices.end(), vertices, vertices + vertexCount);
  size_t tris = indexCount / 3;
  for (size_t i = 0; i < tris * 3; ++i) {
    uint32_t ix = indices[i];
    // Indices count from the call's own first vertex: with 8 vertices already batched, 2 becomes
    // 10. One out of range falls back to that first vertex, so it stays inside the batch.
    b.indices.push_back(ix < vertexCount ? base + ix : base);
  }
  P().stats.triangles += static_cast<int>(tris);
}

void Draw2D::DrawQuad(const Rect& r, const Color& color, TextureId texture, const Rect& uv, const Rect* clip) {
  uint32_t c = PackRgba(color);
  float u0 = uv.x, v0 = uv.y, u1 = uv.x + uv.width, v1 = uv.y + uv.height;
  Vertex2D v[4] = {{r.x, r.y, u0, v0, c},
                   {r.x, r.y + r.height, u0, v1, c},
                   {r.x + r.width, r.y + r.height, u1, v1, c},
                   {r.x + r.width, r.y, u1, v0, c}};
  static const uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
  DrawTriangles(v, 4, idx, 6, texture, clip);
}

Renderer::OverlayId Renderer::AddOverlayPass(int order, std::function<void()> draw) {
  int id = ModuleState<OverlaysState>().nextId++;
  auto& o = Overlays();
  Overlay e{order, id, std::move(draw)};
  // upper_bound inserts after equal orders, so passes of the same order run in the order they were
  // added.
  auto it = std::upper_bound(o.begin(), o.end(), order, [](int ord, const Overlay& x) { return ord < x.order; });
  o.insert(it, std::move(e));
  return id;
}

void Renderer::RemoveOverlayPass(OverlayId id) {
  auto& o = Overlays();
  o.erase(std::remove_if(o.begin(), o.end(), [id](const Overlay& x) { return x.id == id; }), o.end());
}

bool Renderer::isDrawing() { return renderdetail::CurrentDevice().gpu(); }

namespace renderdetail {

void RunOverlayPasses() {
  // Copy: a pass may add or remove passes.
  std::vector<Overlay> passes = Overlays();
  // Changes made by a callback take effect from the next run: a pass removed meanwhile still gets
  // its turn here.
  for (auto& p : passes) {
    if (!p.draw) continue;
    Draw2D::Begin();
    p.draw();
    Draw2D::End();
  }
}

void ResetDraw2DStats() { P().stats = {}; }

// Nothing draws into a target without a renderer: it reads as transparent black, made when read
// (a target that is never read, such as the shop's icon sheet headless, costs no memory).
bool NullDevice::CreateTarget(RenderTexture&) { return true; }
void NullDevice::ReleaseTarget(RenderTexture&) {}
bool NullDevice::ReadTarget(const RenderTexture& t, std::vector<uint8_t>& rgba) {
  // A negative side counts as 0, which leaves the buffer empty and returns false.
  rgba.assign(static_cast<size_t>(std::max(t.width(), 0)) * static_cast<size_t>(std::max(t.height(), 0)) * 4, 0);
  return !rgba.empty();
}


}  // namespace renderdetail
}  // namespace engine
