// Rigidbody: makes an object (and the colliders on it and its children) a simulated body.
//
//   - Dynamic (default) or kinematic (isKinematic): a kinematic body is moved by its transform or
//     MovePosition/MoveRotation only, pushes dynamic bodies (its velocity is derived from the move)
//     and is never pushed itself.
//   - Velocities, forces and constraints act in world space. Forces and accelerations accumulate
//     until the next simulated step; impulses and velocity changes apply at once.
//   - Setting the transform of a dynamic body teleports it (velocity kept).
//   - After each simulated step the transform of a dynamic body is written from the simulation.
//   - Bodies sleep after 0.2 s at rest unless sleeping is off (setSleepingAllowed(false)), which the game
//     uses for bodies it drives every step; any velocity or force call wakes a body.
#pragma once

#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/reflect.h"
#include "engine/math/math.h"

namespace engine {

namespace physics_detail {
struct BodySlot;
class WorldImpl;
}  // namespace physics_detail

enum class ForceMode : uint8_t {
  Force,           // mass · distance / time², over the next step
  Acceleration,    // distance / time², over the next step, mass ignored
  Impulse,         // mass · distance / time, at once
  VelocityChange,  // distance / time, at once, mass ignored
};

enum class CollisionDetectionMode : uint8_t { Discrete, Continuous, ContinuousDynamic, ContinuousSpeculative };

// Freeze flags, combinable with |.
enum class RigidbodyConstraints : uint32_t {
  None = 0,
  FreezePositionX = 1 << 1,
  FreezePositionY = 1 << 2,
  FreezePositionZ = 1 << 3,
  FreezeRotationX = 1 << 4,
  FreezeRotationY = 1 << 5,
  FreezeRotationZ = 1 << 6,
  FreezePosition = (1 << 1) | (1 << 2) | (1 << 3),
  FreezeRotation = (1 << 4) | (1 << 5) | (1 << 6),
  FreezeAll = FreezePosition | FreezeRotation,
};
inline RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
  return static_cast<RigidbodyConstraints>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
inline RigidbodyConstraints operator&(RigidbodyConstraints a, RigidbodyConstraints b) {
  return static_cast<RigidbodyConstraints>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}
inline bool Any(RigidbodyConstraints c) { return static_cast<uint32_t>(c) != 0; }

class Rigidbody final : public Component {
  ENGINE_COMPONENT(Rigidbody)
 public:
  ~Rigidbody() override;

  float mass() const { return mass_; }
  void setMass(float m);
  bool useGravity() const { return useGravity_; }
  void setUseGravity(bool g);
  bool isKinematic() const { return isKinematic_; }
  void setIsKinematic(bool k);
  // Linear and angular damping per second (0 = none).
  float drag() const { return drag_; }
  void setDrag(float d);
  float angularDrag() const { return angularDrag_; }
  void setAngularDrag(float d);
  RigidbodyConstraints constraints() const { return constraints_; }
  void setConstraints(RigidbodyConstraints c);
  CollisionDetectionMode collisionDetectionMode() const { return detection_; }
  void setCollisionDetectionMode(CollisionDetectionMode m);
  bool sleepingAllowed() const { return sleepingAllowed_; }
  void setSleepingAllowed(bool allowed);

  // World-space velocities (angular in radians per second). Kinematic bodies report the velocity
  // derived from their last move; setting it on them has no effect.
  Vector3 velocity() const;
  void setVelocity(const Vector3& v);
  Vector3 angularVelocity() const;
  void setAngularVelocity(const Vector3& w);

  // The simulated pose (the transform's after a step).
  Vector3 position() const;
  Quaternion rotation() const;

  void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
  void AddRelativeForce(const Vector3& force, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(const Vector3& force, const Vector3& position, ForceMode mode = ForceMode::Force);
  void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
  // A force along the line from `centre` (lowered by upwardsModifier) to the body's closest point,
  // falling off linearly from full at the centre to 0 at `radius` (radius 0: full at any distance),
  // applied at that point.
  void AddExplosionForce(float force, const Vector3& centre, float radius, float upwardsModifier = 0.0f,
                         ForceMode mode = ForceMode::Force);

  // Moves the body to a pose during the next step: kinematic bodies sweep there (pushing what is
  // in the way), dynamic ones are placed there. The transform follows after the step.
  void MovePosition(const Vector3& position);
  void MoveRotation(const Quaternion& rotation);

  bool IsSleeping() const;
  void Sleep();
  void WakeUp();

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  bool OnValidate() override;

  static void Reflect(TypeBuilder<Rigidbody>& t);

 private:
  friend class physics_detail::WorldImpl;
  void Changed();  // body settings changed: re-applied before the next step

  float mass_ = 1.0f;
  float drag_ = 0.0f;
  float angularDrag_ = 0.05f;
  bool useGravity_ = true;
  bool isKinematic_ = false;
  bool sleepingAllowed_ = true;
  RigidbodyConstraints constraints_ = RigidbodyConstraints::None;
  CollisionDetectionMode detection_ = CollisionDetectionMode::Discrete;
  // Velocities given before the body exists in the world (applied when it is created).
  Vector3 pendingVelocity_{0};
  Vector3 pendingAngularVelocity_{0};
  physics_detail::BodySlot* slot_ = nullptr;  // set while registered with the world
};

}  // namespace engine

ENGINE_ENUM_NAMES(engine::RigidbodyConstraints, true,
                  {{"None", 0},
                   {"FreezePositionX", 2},
                   {"FreezePositionY", 4},
                   {"FreezePositionZ", 8},
                   {"FreezeRotationX", 16},
                   {"FreezeRotationY", 32},
                   {"FreezeRotationZ", 64},
                   {"FreezePosition", 14},
                   {"FreezeRotation", 112},
                   {"FreezeAll", 126}})
ENGINE_ENUM_NAMES(engine::CollisionDetectionMode, false,
                  {{"Discrete", 0}, {"Continuous", 1}, {"ContinuousDynamic", 2}, {"ContinuousSpeculative", 3}})
