// Effects on the character: the shield bubble's marker, the rotate-attack spin (an effect object
// that hides itself when its clip has almost played once).
#pragma once

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/handle.h"
#include "engine/core/reflect.h"

namespace engine {
class Animator;
}

namespace game {

// Marks the shield effect object (shown exactly while the character has the shield).
class PlayerShieldEffect : public engine::Component {
  ENGINE_COMPONENT(PlayerShieldEffect)
 public:
  static void Reflect(engine::TypeBuilder<PlayerShieldEffect>&) {}
};

class RotateAttackEffectAnimator : public engine::Component {
  ENGINE_COMPONENT(RotateAttackEffectAnimator)
 public:
  static constexpr const char* ClipName = "PlayerRotateEffect";
  engine::Ref<engine::Animator> m_animator;
  engine::Event<> onCompleteEvent;

  static void Reflect(engine::TypeBuilder<RotateAttackEffectAnimator>& t);
  void OnComplete(engine::Component* objectReference);
  void Start() override;
};

class RotateAttackEffect : public engine::Component {
  ENGINE_COMPONENT(RotateAttackEffect)
 public:
  engine::Ref<RotateAttackEffectAnimator> m_rotateAttackEffectAnimator;

  static void Reflect(engine::TypeBuilder<RotateAttackEffect>& t);
  void OnPlayComplete();
  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::Ref<RotateAttackEffectAnimator> subscribed_;
};

}  // namespace game
