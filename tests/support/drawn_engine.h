// The set-up of an engine that draws for real in tests: a GL window (SDL's offscreen driver where
// there is no display), 50 fps fixed frames, no log file, no vsync.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/object.h"  // first: assets.h needs Object complete
#include "engine/core/engine.h"
#include "engine/render/module.h"

namespace engine::test {

inline EngineConfig DrawnEngineConfig(std::vector<std::string> settings = {}) {
  if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  EngineConfig c;
  c.contentDir = std::string(RUNNER_SOURCE_DIR) + "/content";
  c.headless = false;
  c.fixedFrameDt = 0.02;
  c.writeLogFile = false;
  c.settingOverrides = std::move(settings);  // "KEY=VALUE"
  return c;
}

inline RenderOptions DrawnRenderOptions() {
  RenderOptions ro;
  ro.headless = false;
  ro.vsync = false;
  return ro;
}

}  // namespace engine::test
