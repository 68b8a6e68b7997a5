// What the interface draws in one frame: textured, coloured triangles in screen pixels
// (origin lower-left, y up), batched into commands by texture and clip rectangle. The toolkit
// fills it on the CPU; the renderer (or a test) consumes it. No graphics library types here.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/math.h"

namespace engine::ui {

struct Bitmap;

// Where a Bitmap's pixels can be had again (a sprite's picture file). A renderer that draws on a
// GPU hands such a bitmap's pixels over to its texture on upload, so that the GPU's copy is the
// only one, and asks the source for them again when it must upload once more (a texture it let
// go while the picture was not drawn). Headless, nothing is uploaded and the pixels stay.
class BitmapSource {
 public:
  virtual ~BitmapSource() = default;
  // Fills `rgba` with the width * height * 4 bytes the bitmap was made with; false (the reason
  // logged) when they cannot be read: the picture then draws transparent.
  virtual bool Reload(const Bitmap& bitmap, std::vector<uint8_t>& rgba) = 0;
  // Just before the pixels go: keep what is still read from them (a sprite's alpha for hit tests).
  virtual void Releasing(const Bitmap& bitmap) = 0;
};

// A CPU-side picture (a sprite's pixels or the font atlas). `version` grows whenever the pixels
// change so that a renderer knows when to upload it again.
struct Bitmap {
  int width = 0;
  int height = 0;
  int channels = 4;  // 4: RGBA, 1: coverage (white with this alpha)
  bool premultiplied = false;  // RGBA whose colour is already multiplied by alpha (sprites)
  bool mipmaps = false;        // drawn smaller than its size: the renderer keeps halved copies
  std::vector<uint8_t> pixels;
  uint32_t version = 1;
  // Id of this picture (copies share it), unique in the process: a renderer keys its textures on
  // it. Numbered by the engine current when it is made (Engine::serial() in the top bits).
  uint64_t uid = NextUid();
  static uint64_t NextUid();
  // Set for a picture whose pixels are never written after it is made and can be read again: a
  // renderer may then take `pixels` (see BitmapSource). Null: the pixels always stay.
  std::shared_ptr<BitmapSource> source;
};

// What a command samples: a Bitmap, an outside texture (a render texture, by the renderer's id),
// or nothing (plain white).
struct TextureRef {
  const Bitmap* bitmap = nullptr;
  uint64_t external = 0;
  bool operator==(const TextureRef&) const = default;
};

struct Vertex {
  float x, y;
  float u, v;      // v = 0 at the top row of the bitmap
  uint32_t rgba;   // 0xAABBGGRR (bytes r, g, b, a in memory order)
};

// Indices of a command are relative to its firstVertex; its vertices are contiguous.
struct DrawCommand {
  TextureRef texture;
  uint32_t firstVertex = 0;
  uint32_t vertexCount = 0;
  uint32_t firstIndex = 0;
  uint32_t indexCount = 0;
  bool clipped = false;
  Rect clip;  // screen pixels, when clipped
};

uint32_t PackColor(const Color& c);

class DrawList {
 public:
  void Clear();
  void SetTexture(const TextureRef& t);
  // Clipping stacks: a new clip is intersected with the current one.
  void PushClip(const Rect& r);
  void PopClip();

  // An axis-aligned quad; uv (u0, v0) is the lower-left corner's sample point.
  void AddQuad(const Rect& r, float u0, float v0, float u1, float v1, uint32_t rgba);
  // A quad through four points (lower-left, upper-left, upper-right, lower-right).
  void AddQuad(const Vector2 p[4], const Vector2 uv[4], uint32_t rgba);
  void AddTriangle(const Vector2 p[3], const Vector2 uv[3], uint32_t rgba);
  // Raw triangles; `indices` index into `vertices`.
  void AddTriangles(const Vertex* vertices, size_t vertexCount, const uint32_t* indices, size_t indexCount);

  const std::vector<Vertex>& vertices() const { return vertices_; }
  const std::vector<uint32_t>& indices() const { return indices_; }
  const std::vector<DrawCommand>& commands() const { return commands_; }

 private:
  DrawCommand& Current();
  std::vector<Vertex> vertices_;
  std::vector<uint32_t> indices_;
  std::vector<DrawCommand> commands_;
  TextureRef texture_;
  std::vector<Rect> clips_;
};

}  // namespace engine::ui
