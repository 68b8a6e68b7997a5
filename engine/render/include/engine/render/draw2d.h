// Drawing in screen pixels for the interface and for engine overlays (ads, dialogs, debug text).
//
//  - Draw2D draws textured, coloured triangles in a pixel-space orthographic projection with the
//    origin at the lower-left corner and y up, over whatever target is current (the screen
//    during overlay passes). Vertices use the same layout as the interface's vertex:
//    (x, y, u, v, rgba) with rgba packed 0xAABBGGRR and straight (not premultiplied) alpha.
//    Texture coordinate v = 0 is the first (top) row of a Texture2D's pixels; render textures
//    are shown upright the same way.
//  - A clip rectangle (pixels, lower-left origin) limits a draw call (scissor).
//  - Calls are batched and flushed at End() (and when the batch is full); outside a pass they
//    are ignored with one warning. With the null renderer (headless) every call is counted in
//    stats() but nothing is drawn.
//  - Renderer::AddOverlayPass registers a callback run every drawn frame after the 3D cameras,
//    in ascending `order` (ties: the order of registration), each inside its own Draw2D pass.
//    Passes also run headless, against the null renderer, so that their logic is exercised.
//
// Textures: see texture.h (Texture2D from RGBA pixels with sub-rectangle updates for a glyph
// atlas; RenderTexture for camera output). Their id() is what Draw2D and the interface take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/math/math.h"
#include "engine/render/texture.h"

namespace engine {

struct Vertex2D {
  float x, y;
  float u, v;
  uint32_t rgba;  // 0xAABBGGRR
};

// Packs a colour (components clamped to 0..1) as 0xAABBGGRR.
uint32_t PackRgba(const Color& c);

class Draw2D {
 public:
  // Starts a pass covering the current target: `width` x `height` pixels (0, 0: the screen).
  static void Begin(int width = 0, int height = 0);
  static void End();
  static bool inPass();
  // The pass's size in pixels.
  static int width();
  static int height();

  // Indexed triangles; `texture` 0 samples plain white. `clip` (optional) is a scissor rectangle.
  static void DrawTriangles(const Vertex2D* vertices, size_t vertexCount, const uint32_t* indices, size_t indexCount,
                            TextureId texture = 0, const Rect* clip = nullptr);
  // An axis-aligned quad; `uv` gives (u0, v0) at the lower-left corner and (u1, v1) = (u0 + w, v0 + h)
  // at the upper-right one in the same units as Vertex2D (so Rect(0, 1, 1, -1) shows a texture upright).
  static void DrawQuad(const Rect& rect, const Color& color, TextureId texture = 0,
                       const Rect& uv = Rect(0, 1, 1, -1), const Rect* clip = nullptr);

  struct Stats {
    int passes = 0;
    int drawCalls = 0;   // GPU draw calls issued (0 with the null renderer)
    int triangles = 0;   // triangles submitted
  };
  // Counts since the start of the current frame's drawing.
  static const Stats& stats();
};

class Renderer {
 public:
  using OverlayId = int;
  // Registers a pass drawn after the 3D pass; lower `order` first. Returns an id for removal.
  static OverlayId AddOverlayPass(int order, std::function<void()> draw);
  static void RemoveOverlayPass(OverlayId id);
  // True when frames are really drawn (a window and GL), false for the null renderer.
  static bool isDrawing();
};

}  // namespace engine
