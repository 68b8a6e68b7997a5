// The game runtime: one Engine and every engine module plugged into it, constructed in
// dependency order and torn down in reverse (after the engine has destroyed its scenes, so that
// components never outlive the systems they use).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace app {

struct RuntimeOptions {
  engine::EngineConfig engine;
  int width = 540, height = 960;
  std::string screenshotPath;
  int64_t screenshotFrame = -1;
  bool scriptedInput = false;  // tests and the autoplay drive input themselves
};

class Runtime {
 public:
  explicit Runtime(RuntimeOptions options);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  engine::Engine& engine() { return *engine_; }
  // True when a window with a GL context is up (false when headless or when it could not open).
  bool windowed() const { return windowed_; }
  // Loads the first scene: `sceneOverride` if given, else the setting "app.firstScene".
  bool LoadFirstScene(const std::string& sceneOverride);
  // Whether a screenshot that was asked for could not be written (false when none was asked for).
  bool screenshotFailed();
  // Names of the modules that are wired in, for the start-up line.
  const std::vector<std::string>& modules() const { return modules_; }

 private:
  struct Systems;
  std::unique_ptr<engine::Engine> engine_;
  std::unique_ptr<Systems> systems_;
  std::vector<std::string> modules_;
  bool windowed_ = false;
};

}  // namespace app
