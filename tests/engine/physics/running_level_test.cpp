// The running-level workload (the benchmark's) played through the real frame loop: the character
// advances, meets triggers, and its ground probes find the ground.
#include <gtest/gtest.h>

#include "physics_test_support.h"
#include "workload.h"

namespace engine::test {
namespace {

struct Outcome {
  runner_bench::RunningLevelCounts counts;
  Vector3 end;
};

Outcome Play(int steps) {
  TestWorld world;
  RegisterPhysicsTypes();
  world.Add<PhysicsSystem>(SubsystemSlot::Physics);
  runner_bench::RunningLevel level;
  for (int i = 0; i < steps; ++i) world.engine().RunFrame(0.02);
  return {level.counts(), level.characterPosition()};
}

TEST(RunningLevelTest, CharacterAdvancesMeetsTriggersAndProbesTheGround) {
  Outcome a = Play(3000);
  const auto& c = a.counts;
  EXPECT_EQ(c.steps, 3000);
  EXPECT_GT(a.end.z - 102.0f, 150.0f) << "advanced along the track";
  EXPECT_GE(c.itemEnters + c.wallEnters, 8);
  EXPECT_GT(c.wallEnters, 0);
  EXPECT_GT(c.jumps, 0) << "walls make it jump";
  EXPECT_GT(c.sweepGroundSteps, c.steps / 2) << "box sweeps hit the ground on most steps";
  EXPECT_GT(c.rayGroundSteps, c.steps / 2);

  // Same seed, same run.
  Outcome b = Play(3000);
  EXPECT_EQ(b.counts.itemEnters, c.itemEnters);
  EXPECT_EQ(b.counts.wallEnters, c.wallEnters);
  EXPECT_EQ(b.counts.jumps, c.jumps);
  EXPECT_EQ(b.counts.respawns, c.respawns);
  EXPECT_EQ(b.end, a.end);
}

}  // namespace
}  // namespace engine::test
