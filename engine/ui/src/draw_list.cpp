/*
 * Collects 2D geometry for one target into a vertex array, an index array and a list of commands
 * that mark out runs of indices. The texture and the top of the clip stack are current state:
 * setting them records nothing until geometry arrives, when Current() extends the last command or
 * starts a new one. The Add methods therefore call Current() before they append, and count the new
 * elements into the command it returns. Bitmap numbering and colour packing sit here as well.
 */
#include "engine/ui/draw_list.h"

#include <algorithm>

#include <atomic>

#include "engine/core/module_state.h"

namespace engine::ui {

namespace {
struct BitmapIds {
  std::atomic<uint64_t> next{1};
};
}  // namespace

uint64_t Bitmap::NextUid() {
  // Numbered in the current engine; the engine's number in the top bits keeps pictures of two
  // engines apart.
  Engine* e = Engine::TryGet();
  // The counter starts at 1, so 0 is not handed out first even without an engine. It has 40 bits
  // before it would reach the serial: serial 3 with count 5 gives (3 << 40) | 5.
  const uint64_t n = ModuleState<BitmapIds>().next++;
  return ((e ? e->serial() : 0) << 40) | n;
}

uint32_t PackColor(const Color& c) {
  // Adding 0.5 rounds to the nearest step: 0.5 becomes 127.5, then 128. Red lands in the lowest
  // byte and alpha in the highest, which is where callers test for full transparency.
  auto b = [](float v) { return static_cast<uint32_t>(Mathf::Clamp01(v) * 255.0f + 0.5f); };
  return b(c.r) | (b(c.g) << 8) | (b(c.b) << 16) | (b(c.a) << 24);
}

// Also forgets the clips and the texture, so both must be set again before new geometry.
void DrawList::Clear() {
  vertices_.clear();
  indices_.clear();
  commands_.clear();
  clips_.clear();
  texture_ = {};
}

void DrawList::SetTexture(const TextureRef& t) { texture_ = t; }

void DrawList::PushClip(const Rect& r) {
  Rect c = r;
  if (!clips_.empty()) {
    const Rect& p = clips_.back();
    float x0 = std::max(p.xMin(), r.xMin()), y0 = std::max(p.yMin(), r.yMin());
    float x1 = std::min(p.xMax(), r.xMax()), y1 = std::min(p.yMax(), r.yMax());
    // Stored already cut to the enclosing clip, so popping needs no recalculation. A parent
    // spanning 0..100 and a child spanning 80..150 leave 80..100; disjoint rects leave a zero
    // size, not a negative one.
    c = Rect(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
  }
  clips_.push_back(c);
}

void DrawList::PopClip() {
  if (!clips_.empty()) clips_.pop_back();
}

DrawCommand& DrawList::Current() {
  const bool clipped = !clips_.empty();
  const Rect clip = clipped ? clips_.back() : Rect();
  if (commands_.empty() || !(commands_.back().texture == texture_) || commands_.back().clipped != clipped ||
      (clipped && !(commands_.back().clip == clip))) {
    DrawCommand c;
    c.texture = texture_;
    // Recorded before the caller appends, so the command starts exactly at its first new index and
    // vertex.
    c.firstIndex = static_cast<uint32_t>(indices_.size());
    c.firstVertex = static_cast<uint32_t>(vertices_.size());
    c.clipped = clipped;
    c.clip = clip;
    commands_.push_back(c);
  }
  return commands_.back();
}

void DrawList::AddQuad(const Rect& r, float u0, float v0, float u1, float v1, uint32_t rgba) {
  const Vector2 p[4] = {{r.xMin(), r.yMin()}, {r.xMin(), r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.yMin()}};
  const Vector2 uv[4] = {{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}};
  AddQuad(p, uv, rgba);
}

void DrawList::AddQuad(const Vector2 p[4], const Vector2 uv[4], uint32_t rgba) {
  DrawCommand& c = Current();
  // Indices count from the command's first vertex, not from the start of the array. With
  // firstVertex 100 and 108 vertices stored, the new quad starts at 8.
  const uint32_t base = static_cast<uint32_t>(vertices_.size()) - c.firstVertex;
  for (int i = 0; i < 4; ++i) vertices_.push_back({p[i].x, p[i].y, uv[i].x, uv[i].y, rgba});
  // Two triangles sharing the diagonal from corner 0 to corner 2, so the corners must come in
  // order around the outline.
  const uint32_t idx[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
  indices_.insert(indices_.end(), idx, idx + 6);
  c.indexCount += 6;
  c.vertexCount += 4;
}

void DrawList::AddTriangle(const Vector2 p[3], const Vector2 uv[3], uint32_t rgba) {
  DrawCommand& c = Current();
  const uint32_t base = static_cast<uint32_t>(vertices_.size()) - c.firstVertex;
  for (int i = 0; i < 3; ++i) {
    vertices_.push_back({p[i].x, p[i].y, uv[i].x, uv[i].y, rgba});
    indices_.push_back(base + i);
  }
  c.indexCount += 3;
  c.vertexCount += 3;
}

void DrawList::AddTriangles(const Vertex* v, size_t vertexCount, const uint32_t* idx, size_t indexCount) {
  DrawCommand& c = Current();
  const uint32_t base = static_cast<uint32_t>(vertices_.size()) - c.firstVertex;
  vertices_.insert(vertices_.end(), v, v + vertexCount);
  // An index beyond the caller's vertices is redirected to the first of them, which keeps it from
  // reaching geometry of other calls.
  for (size_t i = 0; i < indexCount; ++i) indices_.push_back(base + (idx[i] < vertexCount ? idx[i] : 0));
  c.indexCount += static_cast<uint32_t>(indexCount);
  c.vertexCount += static_cast<uint32_t>(vertexCount);
}

}  // namespace engine::ui
