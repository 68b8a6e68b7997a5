// The physics module: the subsystem that owns the simulated world, and type registration.
//
// The app creates one PhysicsSystem after the Engine and plugs it into the Physics slot:
//   engine::PhysicsSystem physics(engine);
//   engine.SetSubsystem(engine::SubsystemSlot::Physics, &physics);
//   engine::RegisterPhysicsTypes();
// Each physics step (called from the core loop after the FixedUpdate calls):
//   1. push: shape changes, new and removed colliders and bodies, moved static and kinematic
//      transforms, teleported dynamic bodies
//   2. simulate one fixed step (skipped while Physics::autoSimulation() is off)
//   3. pull: dynamic bodies' poses written back to their transforms
//   4. contacts: trigger and collision enter/stay/exit calls, collected first, dispatched after
#pragma once

#include <memory>

#include "engine/core/engine.h"

namespace engine {

namespace physics_detail {
class WorldImpl;
}

class PhysicsSystem : public Subsystem {
 public:
  static constexpr SubsystemSlot kSlot = SubsystemSlot::Physics;
  explicit PhysicsSystem(Engine& engine);
  ~PhysicsSystem() override;
  PhysicsSystem(const PhysicsSystem&) = delete;
  PhysicsSystem& operator=(const PhysicsSystem&) = delete;

  void PhysicsStep(float dt) override;

  // The current engine's physics system (what the Physics facade and the components use).
  static PhysicsSystem* Current();
  physics_detail::WorldImpl& impl() { return *impl_; }

  // Counters for tests and benchmarks.
  int colliderCount() const;
  int bodyCount() const;
  int stepCount() const;

 private:
  Engine& engine_;
  std::unique_ptr<physics_detail::WorldImpl> impl_;
};

// Registers Collider, BoxCollider, SphereCollider, CapsuleCollider, MeshCollider and Rigidbody.
void RegisterPhysicsTypes();

}  // namespace engine
