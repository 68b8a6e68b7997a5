// The track's obstacles. Each waits or moves in its own way and hurts the character through a
// tagged trigger (the character's contact dispatch decides); a protected character breaks it
// instead (FractureObject::Fracture). All find the character at "Level/Player"; the front distance
// is the obstacle's z minus the character's z (the track runs toward +z).
//
//   Box, Hurdle       the character hops over them when they are just ahead of it
//   Knife, BoxingGlove  swing / punch once the character is less than 4 in front
//   Gear              spins; drifts toward the character (RotateLeftForward / RotateRightForward)
//                     or shuttles along its local path (Move); one group id per formation
//   Roller            rolls across the track between two end markers once the character is near
//   RotateStick       turns 5 degrees about its up axis every physics step
//   PendulumHammer    a SimplePendulum swings its head; consecutive hammers start on opposite sides
//   Door              closed until its Key opens it; kills an unprotected character when closed
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/reflect.h"
#include "engine/math/math.h"
#include "game/generation/activatable.h"
#include "game/objects/fracture.h"

namespace engine {
class Animator;
class Collider;
class MeshCollider;
}  // namespace engine

namespace framework {
class SimplePendulum;
}

namespace game {

class Box : public FractureObject, public IActivatableObject {
  ENGINE_COMPONENT(Box)
  GAME_ACTIVATABLE()
 public:
  float m_crossVelocityUp = 5.5f;
  engine::Ref<engine::Collider> m_collider;
  engine::Ref<Player> m_player;
  engine::Ref<engine::Transform> m_transform;

  // World bounds of m_collider (empty bounds at the object when the collider is missing).
  engine::Bounds bounds() const;

  void Start() override;
  void FixedUpdate() override;
  void Fracture(Player* player) override;
  static void Reflect(engine::TypeBuilder<Box>& t);

 private:
  int lookupCountdown_ = 0;
};

class Hurdle : public FractureObject, public IActivatableObject {
  ENGINE_COMPONENT(Hurdle)
  GAME_ACTIVATABLE()
 public:
  float m_distancePlayerCross = 1.0f;
  float m_crossVelocityUp = 4.5f;
  engine::Ref<engine::Collider> m_collider;
  engine::Ref<Player> m_player;
  engine::Ref<engine::Transform> m_transform;

  engine::Bounds bounds() const;
  float GetSignDistanceZPlayer() const;

  void Start() override;
  void FixedUpdate() override;
  void Fracture(Player* player) override;
  static void Reflect(engine::TypeBuilder<Hurdle>& t);

 private:
  int lookupCountdown_ = 0;
};

class Knife : public FractureObject, public IActivatableObject {
  ENGINE_COMPONENT(Knife)
  GAME_ACTIVATABLE()
 public:
  static constexpr float EnableMotionDistancePlayer = 4.0f;

  engine::Ref<engine::Transform> m_bladeTransform;
  engine::Ref<engine::Animator> m_animator;
  bool m_enableMotion = false;
  engine::Ref<Player> m_player;

  // The blade hangs within 20 degrees of straight down (local x rotation).
  bool isPowerful() const;
  // Starts swinging for good (the character coming near does it; a showroom may do it at once).
  void EnableMotion();

  void Start() override;
  void FixedUpdate() override;
  void Fracture(Player* player) override;
  static void Reflect(engine::TypeBuilder<Knife>& t);

 private:
  int lookupCountdown_ = 0;
};

class BoxingGlove : public FractureObject, public IActivatableObject {
  ENGINE_COMPONENT(BoxingGlove)
  GAME_ACTIVATABLE()
 public:
  static constexpr float EnableMotionDistancePlayer = 4.0f;
  static constexpr float PunchFrame = 26.0f;
  static constexpr float ClipFrameRate = 30.0f;  // the punch clip's frames per second

  engine::Ref<engine::Animator> m_animator;
  engine::Ref<Player> m_player;
  bool m_enableMotion = false;

  // The punch is past frame 26 of its clip (in the current loop).
  bool isPowerful() const;
  // Frame 26 as a normalised time of the current state.
  float PunchNormalizedTime() const;
  void EnableMotion();

  void Start() override;
  void FixedUpdate() override;
  void Fracture(Player* player) override;
  static void Reflect(engine::TypeBuilder<BoxingGlove>& t);

 private:
  int lookupCountdown_ = 0;
};

class Gear : public FractureObject, public IActivatableObject {
  ENGINE_COMPONENT(Gear)
  GAME_ACTIVATABLE()
 public:
  enum class GearType : int32_t { Rotate = 0, RotateLeftForward = 1, RotateRightForward = 2, Move = 3 };

  float moveDistanceLocal = 0.0f;
  float m_startupDistanceZPlayer = 5.0f;
  GearType m_gearType = GearType::Rotate;
  engine::Ref<engine::MeshCollider> m_meshCollider;
  bool m_isInited = false;
  engine::Vector3 m_velocity{0.0f};
  engine::Vector3 m_angularVelocity{0.0f};
  float m_positionRecordX = 0.0f;
  engine::Ref<Player> m_player;
  std::vector<engine::Vector3> m_localPath;
  engine::Ref<engine::Transform> m_transform;
  int m_targetIndex = 0;
  int m_groupID = 0;

  const std::vector<engine::Vector3>& localPath() const { return m_localPath; }
  int groupID() const { return m_groupID; }
  void SetGroupID(int value) { m_groupID = value; }
  void SetGearType(GearType gearType) { m_gearType = gearType; }
  // Clamped to the path's indices.
  void SetTargetIndex(int value);
  // Once, on the first physics step: velocities and the path for the gear type.
  void Init();
  float GetSignDistanceZPlayer() const;

  void FixedUpdate() override;
  void Fracture(Player* player) override;
  static void Reflect(engine::TypeBuilder<Gear>& t);

 private:
  int lookupCountdown_ = 0;
};

class Roller : public FractureObject, public IActivatableObject {
  ENGINE_COMPONENT(Roller)
  GAME_ACTIVATABLE()
 public:
  static constexpr float EnableMotionDistancePlayer = 4.0f;
  enum class InitPosition : int32_t { Random = 0, Left = 1, Right = 2 };

  InitPosition m_initPosition = InitPosition::Random;
  engine::Ref<engine::Transform> m_min;
  engine::Ref<engine::Transform> m_max;
  float m_angle = 0.0f;  // degrees: 0 at m_max, 180 at m_min
  engine::Vector3 m_minPosition{0.0f};
  engine::Vector3 m_maxPosition{0.0f};
  bool m_enableMotion = false;
  engine::Ref<Player> m_player;

  // 1 (Left) when the roller starts at m_min, 2 (Right) when at m_max. Decided before the first
  // frame; the builder reads it right after cloning, so reading it first decides it then.
  int initPositionDirection();
  // Places the roller for m_angle and turns it about its forward axis by sin(angle) x 15 degrees.
  void UpdateWithAngle();
  void EnableMotion();

  void Start() override;
  void FixedUpdate() override;
  void Fracture(Player* player) override;
  static void Reflect(engine::TypeBuilder<Roller>& t);

 private:
  void DecideInitPosition();
  bool decided_ = false;
  bool placed_ = false;
  int initPositionDirection_ = 2;
  int lookupCountdown_ = 0;
};

class RotateStick : public FractureObject, public IActivatableObject {
  ENGINE_COMPONENT(RotateStick)
  GAME_ACTIVATABLE()
 public:
  float m_angularVelocityY = 5.0f;  // degrees per physics step

  void FixedUpdate() override;
  void Fracture(Player* player) override;
  static void Reflect(engine::TypeBuilder<RotateStick>& t);
};

class PendulumHammer : public FractureObject, public IActivatableObject {
  ENGINE_COMPONENT(PendulumHammer)
  GAME_ACTIVATABLE()
 public:
  engine::Ref<engine::Transform> m_target;
  engine::Ref<framework::SimplePendulum> m_simplePendulum;
  // Flips on every hammer created (per engine): neighbours swing out of phase.
  static int& s_randomSign();

  void Awake() override;
  void Fracture(Player* player) override;
  static void Reflect(engine::TypeBuilder<PendulumHammer>& t);
};

class Door : public FractureObject, public IActivatableObject {
  ENGINE_COMPONENT(Door)
  GAME_ACTIVATABLE()
 public:
  engine::Ref<FractureEffect> m_fractureEffect2;
  engine::Ref<engine::Animator> m_animator;
  bool m_isOpend = false;

  bool isOpend() const { return m_isOpend; }
  // Once: plays the opening clip.
  void Open();

  void Start() override;
  void Fracture(Player* player) override;
  static void Reflect(engine::TypeBuilder<Door>& t);
};

}  // namespace game

ENGINE_ENUM_NAMES(game::Gear::GearType, false,
                  {{"Rotate", 0}, {"RotateLeftForward", 1}, {"RotateRightForward", 2}, {"Move", 3}})
ENGINE_ENUM_NAMES(game::Roller::InitPosition, false, {{"Random", 0}, {"Left", 1}, {"Right", 2}})
