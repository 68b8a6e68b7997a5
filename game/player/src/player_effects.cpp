#include "game/player/player_effects.h"

#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/core/object.h"

namespace game {

void RotateAttackEffectAnimator::Reflect(engine::TypeBuilder<RotateAttackEffectAnimator>&) {}

void RotateAttackEffectAnimator::Start() {
  m_animator = GetComponent<engine::Animator>();
  engine::Animator* a = m_animator.get();
  engine::AnimatorController* c = a ? a->runtimeAnimatorController() : nullptr;
  std::shared_ptr<engine::AnimationClip> clip = c ? c->FindClip(ClipName) : nullptr;
  if (!clip) {
    engine::Log::Warning("RotateAttackEffectAnimator: 动画控制器中没有 {} 片段", ClipName);
    return;
  }
  // The clip (and so its events) is shared by every animator that uses it; each instance answers
  // only its own event. Events of effects that are gone are dropped here, so that the list does
  // not grow with every level played.
  std::vector<engine::AnimationEvent> keep;
  for (const engine::AnimationEvent& old : clip->events())
    if (old.functionName != "OnComplete" || old.objectReferenceParameter.get()) keep.push_back(old);
  clip->ClearEvents();
  for (const engine::AnimationEvent& old : keep) clip->AddEvent(old);
  engine::AnimationEvent e;
  e.time = clip->length() * 0.98f;
  e.functionName = "OnComplete";
  e.objectReferenceParameter = this;
  clip->AddEvent(e);
}

void RotateAttackEffectAnimator::OnComplete(engine::Component* objectReference) {
  if (objectReference == this) onCompleteEvent.Invoke();
}

void RotateAttackEffect::Reflect(engine::TypeBuilder<RotateAttackEffect>& t) {
  t.Field("m_rotateAttackEffectAnimator", &RotateAttackEffect::m_rotateAttackEffectAnimator);
}

void RotateAttackEffect::OnEnable() {
  if (RotateAttackEffectAnimator* a = m_rotateAttackEffectAnimator.get()) {
    a->onCompleteEvent.Add([this] { OnPlayComplete(); }, this);
    subscribed_ = a;
  }
}

void RotateAttackEffect::OnDisable() {
  if (RotateAttackEffectAnimator* a = subscribed_.get()) a->onCompleteEvent.RemoveOwner(this);
  subscribed_ = nullptr;
}

void RotateAttackEffect::OnPlayComplete() { gameObject()->SetActive(false); }

}  // namespace game
