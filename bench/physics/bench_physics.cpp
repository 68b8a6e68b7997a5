// bench_physics: one physics step of a level-sized world through the PhysicsSystem: 270 static
// and 30 kinematic box colliders (the kinematic ones moved every step), 20 dynamic boxes and a
// capsule character with 4 box sweeps and a ray cast per step. Reported per step (one iteration).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/physics/collider.h"
#include "engine/physics/module.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"

using namespace engine;

namespace {

// Without a Rigidbody the box counts as one of the static colliders; callers add a Rigidbody to
// the returned object to make it kinematic or dynamic.
Object* MakeBox(const Vector3& p, const Vector3& size) {
  Object* o = Object::Create("Box");
  o->transform().setPosition(p);
  o->AddComponent<BoxCollider>()->setSize(size);
  return o;
}

void BM_PhysicsStep(benchmark::State& state) {
  EngineConfig config;
  config.contentDir = std::string(RUNNER_SOURCE_DIR) + "/content";
  config.dataDir = "/tmp/bench_physics";
  config.fixedFrameDt = 0.02;
  config.seed = 7;
  config.writeLogFile = false;
  Engine engine(config);
  {
    // The system lives in this inner block, so it is destroyed before the engine that it refers to
    // and that holds a raw pointer to it.
    PhysicsSystem physics(engine);
    engine.SetSubsystem(SubsystemSlot::Physics, &physics);
    RegisterPhysicsTypes();
    SceneManager::SetActiveScene(SceneManager::CreateScene("Bench"));
    Physics::setGravity({0, -15, 0});
    // Reseeding just before the boxes are placed gives every call of this function the same
    // layout, so runs stay comparable.
    Random::InitState(7);

    // 270 statics: ground tiles along the track and obstacles on them.
    for (int i = 0; i < 90; ++i) MakeBox({0, -0.25f, i * 4.0f + 2}, {3.2f, 0.5f, 4});
    // The ground tiles top out at y = -0.25 + 0.25 = 0, so an obstacle 0.6 high centred at 0.3
    // rests on them.
    for (int i = 0; i < 180; ++i)
      MakeBox({Random::Range(-1.2f, 1.2f), 0.3f, Random::Range(10.0f, 360.0f)}, {0.4f, 0.6f, 0.4f});
    std::vector<Object*> kinematic;
    for (int i = 0; i < 30; ++i) {
      Object* o = MakeBox({Random::Range(-1.2f, 1.2f), 0.55f, Random::Range(10.0f, 360.0f)}, {0.8f, 0.8f, 0.3f});
      o->AddComponent<Rigidbody>()->setIsKinematic(true);
      kinematic.push_back(o);
    }
    for (int i = 0; i < 20; ++i) {
      Object* o = MakeBox({Random::Range(-1.2f, 1.2f), Random::Range(1.0f, 3.0f), Random::Range(10.0f, 360.0f)},
                          Vector3(0.5f));
      o->AddComponent<Rigidbody>();
    }
    Object* character = Object::Create("Character");
    character->setLayer(9);
    // Half the capsule's height is 0.61, so a centre at 0.62 starts it 0.01 above the ground.
    character->transform().setPosition({0, 0.62f, 2});
    auto* cap = character->AddComponent<CapsuleCollider>();
    cap->setRadius(0.25f);
    cap->setHeight(1.22f);
    cap->setFriction(0);
    auto* rb = character->AddComponent<Rigidbody>();
    rb->setConstraints(RigidbodyConstraints::FreezeRotation);
    // A body allowed to sleep could drop out of the simulation and make some steps cheaper than
    // others.
    rb->setSleepingAllowed(false);

    // Leaves out layer 9, the character's own, so that the casts starting inside its capsule
    // cannot report it.
    const uint32_t mask = Physics::AllLayers & ~(1u << 9);
    std::array<RaycastHit, 8> hits;
    int step = 0;
    int64_t sweepHits = 0;
    for (auto _ : state) {
      // The direction flips every 60 steps: steps 0 to 59 add 1.2 in x and steps 60 to 119 take it
      // back, so the boxes never drift away.
      float dx = ((step++ / 60) % 2 == 0) ? 0.02f : -0.02f;
      for (Object* o : kinematic) o->transform().setPosition(o->transform().position() + Vector3(dx, 0, 0));
      Vector3 c = character->transform().position();
      // Tiles end at z = 360; going back to the start at 350, or after a fall, keeps the character
      // over ground however many iterations run.
      if (c.z > 350 || c.y < -5) character->transform().setPosition({0, 0.62f, 2});
      Vector3 v = rb->velocity();
      // Sideways speed steers back to the centre line (x = 0.3 gives -0.6), while v.y is kept so
      // that gravity still builds up.
      rb->setVelocity({-2 * c.x, v.y, 3});
      for (float ox : {-0.25f, 0.25f})
        for (float oz : {-0.25f, 0.25f})
          sweepHits += Physics::BoxCastNonAlloc(c + Vector3(ox, 0, oz), {0.125f, 0.3f, 0.125f}, Vec3::down, hits,
                                                Quat::identity(), 2.0f, mask);
      RaycastHit hit;
      benchmark::DoNotOptimize(Physics::Raycast(c, Vec3::down, hit, 2.0f, mask));
      physics.PhysicsStep(0.02f);
    }
    state.counters["colliders"] = physics.colliderCount();
    state.counters["sweepHitsPerStep"] = static_cast<double>(sweepHits) / std::max<int64_t>(1, state.iterations());
    // Shutdown runs while the physics system still exists; the slot is then cleared before the
    // block's end destroys it, leaving no dangling pointer.
    engine.Shutdown();
    engine.SetSubsystem(SubsystemSlot::Physics, nullptr);
  }
}
BENCHMARK(BM_PhysicsStep)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
