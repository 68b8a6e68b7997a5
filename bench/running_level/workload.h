// The running-level workload: a fixed level (40 lands, wall triggers, 150 items, 20 falling
// crates, 30 moving gears) and a capsule character driven by a component, built from our own
// objects and components on the current engine and its PhysicsSystem. The benchmark and a test
// run it; with the same seed the counts come out the same on every run.
#pragma once

#include <cstdint>

#include "engine/math/math.h"

namespace engine {
class Object;
}

namespace runner_bench {

struct RunningLevelCounts {
  int itemEnters = 0;
  int wallEnters = 0;
  int jumps = 0;
  int respawns = 0;
  int steps = 0;             // physics steps seen by the character
  int sweepGroundSteps = 0;  // steps on which at least one of the 4 box sweeps hit something
  int rayGroundSteps = 0;    // steps on which the ray cast hit something
};

struct RunningLevelConfig {
  uint32_t seed = 12345;
  int lands = 40;
  int items = 150;
  int crates = 20;
  int gears = 30;
};

class RunningLevel {
 public:
  // Builds the level in the active scene; sets gravity, the layers and their matrix, and seeds
  // engine::Random. Needs an Engine with a PhysicsSystem and RegisterPhysicsTypes() done.
  explicit RunningLevel(const RunningLevelConfig& config = {});

  const RunningLevelCounts& counts() const;
  engine::Vector3 characterPosition() const;
  engine::Object* character() const { return character_; }

  // Layer numbers used by the level.
  static constexpr int WorldLayer = 8, PlayerLayer = 9, TriggerLayer = 10;

 private:
  engine::Object* character_ = nullptr;
};

}  // namespace runner_bench
