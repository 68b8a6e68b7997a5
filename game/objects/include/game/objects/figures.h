// Figures on the track: the man who stands or walks across it, and the standing woman who is
// knocked back by the character's approach. Both find the character at "Level/Player" and start
// its rotate attack when it comes close (the attack acts only with the shield).
//
//   Man    hindering from the start; hurts the character once on contact unless it is protected,
//          in which case FallBack flings him away and he is removed 3 s later.
//   Woman  falls back as soon as the character is less than 1 in front (or behind).
#pragma once

#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/reflect.h"
#include "engine/math/math.h"
#include "game/generation/activatable.h"

namespace engine {
class Animator;
class Collider;
class CapsuleCollider;
class Rigidbody;
}  // namespace engine

namespace game {

class Player;

class Man : public engine::Component, public IActivatableObject {
  ENGINE_COMPONENT(Man)
  GAME_ACTIVATABLE()
 public:
  enum class ManType : int32_t { Stop = 0, Move = 1 };
  enum Flag : int32_t { Dead = 1, Hindering = 2 };

  ManType manType = ManType::Stop;  // set by the level builder
  engine::Ref<engine::Animator> m_animator;
  engine::Ref<engine::Collider> m_bodyCollider;  // the collider that hurts
  float m_distancePlayerAttack = 2.0f;
  float m_fallBackForceLength = 8.0f;
  engine::Ref<engine::Rigidbody> m_rigidbody;
  engine::Ref<engine::CapsuleCollider> m_capsuleCollider;
  engine::Ref<Player> m_player;
  int32_t m_flags = 0;
  engine::Ref<engine::Transform> m_transform;
  engine::Vector3 m_localPath[2]{engine::Vector3{0.0f}, engine::Vector3{0.0f}};
  int m_targetIndex = 0;

  bool isHindering() const { return (m_flags & Hindering) != 0; }
  bool isDead() const { return (m_flags & Dead) != 0; }
  void SetBodyColliderTrigger(bool isTrigger);

  // Once: the arms-out blocking pose.
  void Hinder();
  // Once: flung away from the character and removed 3 s later.
  void FallBack();
  void DestroySelf();
  float GetSignDistanceZPlayer() const;

  void Start() override;
  void FixedUpdate() override;
  static void Reflect(engine::TypeBuilder<Man>& t);

 private:
  int lookupCountdown_ = 0;
  bool inert_ = false;
  int pushPending_ = 0;
};

class Woman : public engine::Component {
  ENGINE_COMPONENT(Woman)
 public:
  static constexpr int32_t FlagDead = 1;

  float m_distancePlayerAttack = 2.0f;
  float m_distancePlayerFallback = 1.0f;
  float m_fallBackForceLength = 8.0f;
  engine::Ref<Player> m_player;
  engine::Ref<engine::Rigidbody> m_rigidbody;
  engine::Ref<engine::CapsuleCollider> m_capsuleCollider;
  int32_t m_flags = 0;

  bool isDead() const { return (m_flags & FlagDead) != 0; }
  void FallBack();
  void DestroySelf();
  float GetSignDistanceZPlayer() const;

  void Awake() override;
  void FixedUpdate() override;
  static void Reflect(engine::TypeBuilder<Woman>& t);

 private:
  int lookupCountdown_ = 0;
  int pushPending_ = 0;
};

}  // namespace game

ENGINE_ENUM_NAMES(game::Man::ManType, false, {{"Stop", 0}, {"Move", 1}})
