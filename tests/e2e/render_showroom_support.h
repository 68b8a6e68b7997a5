// Shared by the showroom program and the e2e test: a test world with a real window, the
// showroom scene loaded and its figure's arms swinging (a tiny component of this folder, standing
// in for an animator).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/render/module.h"
#include "test_world.h"

namespace engine::e2e {

// Picks SDL's offscreen driver when there is no X display and two llvmpipe threads, unless the
// environment says otherwise. Call before the window opens.
void PrepareGlEnvironment();

struct Showroom {
  std::unique_ptr<test::TestWorld> world;
  RenderSystem* render = nullptr;
  bool loaded = false;
};

// Builds the world, opens the window (render->ok() false when no GL context could be made) and
// loads `scene`.
// `settings`: "KEY=VALUE" overrides for the world (read when the window opens).
Showroom OpenShowroom(const std::string& scene, int width, int height, double frameDt = 1.0 / 60.0,
                      std::vector<std::string> settings = {});

// Pixel access on RGBA rows top first.
struct Picture {
  std::vector<uint8_t> rgba;
  int width = 0, height = 0;
  // Mean colour (0..1) of a square of radius r around (x, y) given with a lower-left origin.
  Color Mean(int x, int y, int r = 3) const;
  float MeanLuminance() const;
  float LuminanceStdDev() const;
};

}  // namespace engine::e2e
