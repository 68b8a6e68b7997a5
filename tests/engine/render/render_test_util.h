// Shared set-up for the render module's tests: a headless test world with the render types
// registered and a null-renderer RenderSystem in its slot.
#pragma once

#include <vector>

#include "engine/core/object.h"
#include "drawn_engine.h"
#include "engine/render/lighting.h"
#include "engine/render/module.h"
#include "engine/render/screen.h"
#include "test_world.h"

namespace engine::test {

struct RenderWorld {
  TestWorld world;
  RenderSystem* render = nullptr;
  explicit RenderWorld(TestWorldOptions o = {}) : world(std::move(o)) {
    RegisterRenderTypes(world.engine());
    RenderSettings::Reset();
    Screen::ResetSafeArea();
    RenderOptions ro;
    ro.headless = true;
    render = &world.Add<RenderSystem>(SubsystemSlot::Render, ro);
  }
  Object* Spawn(const std::string& json) { return world.Spawn(json); }
};

// An engine drawing for real: a 540 x 960 GL window (SDL's offscreen driver without a display).
// `drawing` is false where no GL context can be had.
struct DrawnRender {
  DrawnRender() : engine(DrawnEngineConfig()) {
    drawing = render.ok() && render.drawing();
    RegisterRenderTypes(engine);
  }
  // The last frame's pixel at (x, y) from the top left; black if the screen cannot be read.
  Color Pixel(int x, int y) {
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    if (!render.ReadScreen(px, w, h) || x < 0 || y < 0 || x >= w || y >= h) return Color(0, 0, 0, 1);
    const size_t i = (static_cast<size_t>(y) * w + x) * 4;
    return Color(px[i] / 255.0f, px[i + 1] / 255.0f, px[i + 2] / 255.0f, 1);
  }
  Engine engine;
  RenderSystem& render = engine.Add<RenderSystem>(DrawnRenderOptions());
  bool drawing = false;
};

}  // namespace engine::test
