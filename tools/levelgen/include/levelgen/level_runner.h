// The headless level runner: one headless runtime with the application root and the game root (in
// debug mode, so the game root loads no level by itself), in which the real level scene
// "Scenes/Level_0" is loaded once per build with the shared random source seeded. The level
// generator builds the level on the scene's creation; the runner reads its build record and
// the shapes of the lands and the end area for the map, then unloads the scene again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/math.h"
#include "game/generation/level_generator.h"

namespace app {
class Runtime;
}

namespace levelgen {

// What the map draws of one land (all lands, ice lands too, in creation order).
struct LandShape {
  LandType kind = LandType::None;
  float halfWidth = 1.7f;
  std::vector<std::vector<engine::Vector3>> lines;  // the running lines, sampled
};
struct BlockShape {
  int multiplier = 0;
  float zMin = 0, zMax = 0, x = 0, halfWidth = 1.8f;
};

struct LevelBuild {
  int level = 0;
  uint32_t seed = 0;
  game::LevelBuildRecord record;
  std::vector<LandShape> lands;
  std::vector<BlockShape> blocks;
  bool built = false;  // false: the scene or its generator could not be made
};

class LevelRunner {
 public:
  // `contentDir` empty: the source tree's content. `withShapes` also collects the map shapes.
  explicit LevelRunner(std::string contentDir = {});
  ~LevelRunner();
  LevelRunner(const LevelRunner&) = delete;
  LevelRunner& operator=(const LevelRunner&) = delete;

  bool ok() const { return ok_; }
  LevelBuild Build(int level, uint32_t seed, bool withShapes = false);

 private:
  std::unique_ptr<app::Runtime> runtime_;
  std::string dataDir_;
  bool ok_ = false;
};

// One JSON line (no newline) in the levelgen format.
std::string ToJsonLine(const LevelBuild& build);
// A top-down map of one level: lands coloured by kind, items as labelled dots, the end-area blocks.
// False (with a log line) when the file cannot be written.
bool WriteMapPng(const LevelBuild& build, const std::string& path);

}  // namespace levelgen
