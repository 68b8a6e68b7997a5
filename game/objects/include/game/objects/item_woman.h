// ItemWoman: a woman standing on the track until the character touches her; then she sits on one
// of its arms (PlayerArm) and sways with it, and finally falls off (injury, death) or is moved
// onto a chair of the end area.
//
// Object layout while carried: arm -> "WomenContainer" -> "<name>_Parent" (holder, carries the
// sway) -> her object. Her animator has the integer "StateFlag" (Idle 0, Sit 1) and a state
// "Take 001" that every change of state restarts at a random normalised time.
#pragma once

#include "engine/core/component.h"
#include "engine/core/reflect.h"
#include "engine/math/math.h"
#include "game/generation/activatable.h"

namespace engine {
class Animator;
class CapsuleCollider;
}  // namespace engine

namespace game {

class Player;
class PlayerArm;
class Chair;

class ItemWoman : public engine::Component, public IActivatableObject {
  ENGINE_COMPONENT(ItemWoman)
  GAME_ACTIVATABLE()
 public:
  enum class StateFlag : int32_t { Idle = 0, Sit = 1 };

  int m_levelId = 0;  // her level in the stack (0 = lowest)
  engine::Ref<engine::Animator> m_animator;
  engine::Ref<engine::CapsuleCollider> m_capsuleCollider;
  engine::Ref<engine::Transform> m_transform;
  engine::Ref<PlayerArm> m_playerArm;  // the arm she sits on, or none
  engine::Vector3 m_parentLocalVelocity{0.0f};
  engine::Vector3 m_parentLastLocalPosition{0.0f};
  bool m_isTweeningToChair = false;
  bool m_isDroped = false;
  bool m_isDisable = false;
  engine::Ref<Player> m_player;

  const engine::Vector3& parentLocalVelocity() const { return m_parentLocalVelocity; }
  PlayerArm* playerArm() const;
  bool isDroped() const { return m_isDroped; }
  bool isTweeningToChair() const { return m_isTweeningToChair; }

  // Called by the arm once she is parented to her holder: seated, untouchable.
  void OnAddToPlayerArm(PlayerArm* playerArm);
  void SetStateFlag(StateFlag stateFlag);
  void ShakeUpdate();
  // Holder velocity zero, last position = current holder position, holder rotation zero.
  void OnRearrange();
  // Once: a loose tumbling body on layer "NonPlayer" under "Level", destroyed 2 s later.
  void Drop();
  // Unless disabled: back to the container (world pose kept), holder destroyed.
  void DestroyParent();
  void DestroySelf();
  // Once: onto the chair's woman pose over 1 s.
  void TweenToChair(Chair* chair);
  void SetLevelId(int value) { m_levelId = value; }

  void Start() override;
  void FixedUpdate() override;
  void OnDisable() override;
  static void Reflect(engine::TypeBuilder<ItemWoman>& t);
};

}  // namespace game
