/*
 * Passes the state word and the carrying pose to the animator found in Awake, and skips those
 * writes while there is no animator or it has no controller.
 */
#include "game/player/player_animator.h"

#include <algorithm>

#include "engine/anim/animator.h"
#include "engine/core/object.h"

namespace game {

// Hashed once at static initialisation, so calls need no string hashing.
int PlayerAnimator::s_stateFlagHash = engine::Animator::StringToHash("StateFlag");
int PlayerAnimator::s_hasWomanHash = engine::Animator::StringToHash("HasWoman");

void PlayerAnimator::Reflect(engine::TypeBuilder<PlayerAnimator>&) {}

void PlayerAnimator::Awake() { m_animator = GetComponent<engine::Animator>(); }

int PlayerAnimator::stateFlag() const {
  if (engine::Animator* a = m_animator.get(); a && a->runtimeAnimatorController()) return a->GetInteger(s_stateFlagHash);
  return fallbackState_;
}

void PlayerAnimator::SetState(PlayerStateFlag s) {
  // Stored even when the animator takes the value, so stateFlag still has the latest state if the
  // controller goes away.
  fallbackState_ = static_cast<int>(s);
  if (engine::Animator* a = m_animator.get(); a && a->runtimeAnimatorController())
    a->SetInteger(s_stateFlagHash, static_cast<int>(s), "StateFlag");
  engine::Vector3 e = transform()->localEulerAngles();
  transform()->setLocalEulerAngles({e.x, 0, e.z});
}

void PlayerAnimator::SetHasWoman(bool value) {
  if (engine::Animator* a = m_animator.get(); a && a->runtimeAnimatorController())
    a->SetFloat(s_hasWomanHash, value ? 1.0f : 0.0f, "HasWoman");
}

void PlayerAnimator::SetCurrentAnimationTime(const char* stateName, float normalizedTime) {
  normalizedTime = std::clamp(normalizedTime, 0.0f, 1.0f);
  engine::Animator* a = m_animator.get();
  if (!a || !a->runtimeAnimatorController()) return;
  // The check keeps a late call from forcing the model back into a state it has already left.
  if (a->GetCurrentAnimatorStateInfo(0).IsName(stateName)) a->Play(stateName, 0, normalizedTime);
}

}  // namespace game
