/*
 * Runs actions after a delay, after a tween or at the end of an animation clip, mostly to hide,
 * show or destroy the object. The three delay components share DelayFor, which uses the App's
 * timer when there is one and the component's own Invoke otherwise. Callbacks that may fire late
 * hold a Ref and check it, because the object can be destroyed while they wait. The animation
 * component instead plants an event in the playing clip and takes it out again in OnDestroy.
 */
#include "framework/components/timed.h"

#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/core/module_state.h"
#include "engine/core/object.h"
#include "engine/render/particles.h"
#include "engine/tween/tween.h"
#include "framework/app/app.h"

namespace framework {

// The action is passed twice, as a function for the App and as a method name for the fallback, and
// callers must make both do the same thing. The fallback ignores fn, so method has to be a name
// registered in the owner's Reflect.
void DelayFor(engine::Component* owner, float time, const char* method, std::function<void()> fn) {
  if (App::instance) {
    App::instance->Delay(time, owner, std::move(fn));
    return;
  }
  struct Warned {
    bool warned = false;
  };
  // The flag is shared by all callers, so the warning is logged for the first owner only and not
  // once per delay.
  if (bool& warned = engine::ModuleState<Warned>().warned; !warned) {
    warned = true;
    engine::Log::Warning("{}: no App in the scenes; the delay runs on game time and ignores the application pause",
                         owner->type().name);
  }
  owner->Invoke(method, time);
}

// -- DelayActiver ------------------------------------------------------------------------------
void DelayActiver::Start() {
  if (disableOnMethod == MethodType::OnFirstFrame) DisableAndStartDelay();
}

void DelayActiver::Update() {
  // In this mode the object is hidden again at the first Update after ActiveSelf shows it, so the
  // cycle repeats.
  if (disableOnMethod == MethodType::EveryFrame) DisableAndStartDelay();
}

void DelayActiver::DisableAndStartDelay() {
  engine::Ref<DelayActiver> self(this);
  DelayFor(this, time, "ActiveSelf", [self] {
    if (DelayActiver* d = self.get()) d->ActiveSelf();
  });
  gameObject()->SetActive(false);
}

void DelayActiver::ActiveSelf() { gameObject()->SetActive(true); }

void DelayActiver::Reflect(engine::TypeBuilder<DelayActiver>& t) {
  t.Field("time", &DelayActiver::time).Field("disableOnMethod", &DelayActiver::disableOnMethod);
  t.Method("ActiveSelf", &DelayActiver::ActiveSelf);
}

// -- DelayDestroyer ----------------------------------------------------------------------------
void DelayDestroyer::Update() {
  // The flag lets only one delay start although Update runs every frame. It is also a reflected
  // field, so a value of true set from data keeps the countdown from starting.
  if (m_isDelaying) return;
  m_isDelaying = true;
  engine::Ref<DelayDestroyer> self(this);
  DelayFor(this, time, "DestroySelf", [self] {
    if (DelayDestroyer* d = self.get()) d->DestroySelf();
  });
}

void DelayDestroyer::DestroySelf() {
  m_isDelaying = false;
  engine::Object::Destroy(gameObject());
}

void DelayDestroyer::Reflect(engine::TypeBuilder<DelayDestroyer>& t) {
  t.Field("time", &DelayDestroyer::time).Field("m_isDelaying", &DelayDestroyer::m_isDelaying);
  t.Method("DestroySelf", &DelayDestroyer::DestroySelf);
}

// -- DelayDisabler -----------------------------------------------------------------------------
void DelayDisabler::Update() {
  if (m_isDelaying) return;
  m_isDelaying = true;
  engine::Ref<DelayDisabler> self(this);
  DelayFor(this, time, "DisableSelf", [self] {
    if (DelayDisabler* d = self.get()) d->DisableSelf();
  });
}

void DelayDisabler::DisableSelf() {
  // Clearing the flag lets a new countdown begin when the object is activated again. This is why
  // the delay starts in Update rather than in Start, which would run it only once.
  m_isDelaying = false;
  gameObject()->SetActive(false);
}

void DelayDisabler::Reflect(engine::TypeBuilder<DelayDisabler>& t) {
  t.Field("time", &DelayDisabler::time).Field("m_isDelaying", &DelayDisabler::m_isDelaying);
  t.Method("DisableSelf", &DelayDisabler::DisableSelf);
}

// -- MoveUpDestroy -----------------------------------------------------------------------------
void MoveUpDestroy::Start() {
  engine::Transform* tr = transform();
  // The goal height is fixed here: from y = 2 with a distance of 3 the tween ends at 5. The setter
  // rereads the position and changes only y, so movement along x and z by other code is kept.
  float to = tr->position().y + m_moveUpDistance;
  engine::Ref<engine::Object> self(gameObject());
  engine::Tween::To<float>(
      engine::TweenTarget(tr), [tr] { return tr->position().y; },
      [tr](float y) {
        engine::Vector3 p = tr->position();
        tr->setPosition({p.x, y, p.z});
      },
      to, m_duration)
      .OnComplete([self] {
        if (engine::Object* o = self.get()) engine::Object::Destroy(o);
      });
}

// The tween's lambdas hold the raw transform pointer, so the tween must end before the transform
// goes. The key is the same one the tween was created with.
void MoveUpDestroy::OnDestroy() { engine::Tweens::Kill(engine::TweenTarget(transform())); }

void MoveUpDestroy::Reflect(engine::TypeBuilder<MoveUpDestroy>& t) {
  t.Field("m_moveUpDistance", &MoveUpDestroy::m_moveUpDistance).Field("m_duration", &MoveUpDestroy::m_duration);
}

// -- DestroyOnAnimationComplete ----------------------------------------------------------------
void DestroyOnAnimationComplete::Awake() {
  if (!m_animator) m_animator = GetComponent<engine::Animator>();
}

void DestroyOnAnimationComplete::Start() {
  engine::Animator* animator = m_animator.get();
  engine::AnimatorController* controller = animator ? animator->runtimeAnimatorController() : nullptr;
  if (!controller || controller->layers().empty()) {
    engine::Log::Warning("DestroyOnAnimationComplete on {}: no animator controller to watch", gameObject()->path());
    return;
  }
  engine::AnimatorStateInfo info = animator->GetCurrentAnimatorStateInfo(0);
  int state = controller->FindState(0, info.shortNameHash);
  // If the current state cannot be matched by its hash, the layer's default state is used. The
  // range checks below then cover an unset default as well as a state without a clip.
  if (state < 0) state = controller->layers()[0].defaultState;
  const auto& states = controller->layers()[0].states;
  if (state < 0 || state >= static_cast<int>(states.size()) || states[state].clip < 0) {
    engine::Log::Warning("DestroyOnAnimationComplete on {}: the current state plays no clip", gameObject()->path());
    return;
  }
  const auto& clip = controller->animationClips()[states[state].clip];
  engine::AnimationEvent e;
  e.time = clip->length();
  e.functionName = "OnComplete";
  // The event is stored in the clip itself, which other animators may play too. Passing this
  // component as the parameter lets OnComplete ignore events meant for others and lets OnDestroy
  // remove just this one.
  e.objectReferenceParameter = this;
  clip->AddEvent(e);
  clip_ = clip;
}

void DestroyOnAnimationComplete::OnDestroy() {
  // clip_ does not keep the clip alive, so it may be gone by now. It is also empty when Start
  // returned early, and then there is no event to remove.
  if (auto clip = clip_.lock()) clip->RemoveEvent("OnComplete", this);
  clip_.reset();
}

void DestroyOnAnimationComplete::OnComplete(engine::Component* objectReference) {
  if (objectReference != this) return;
  if (engine::Object* o = m_destroyOnComplete.get()) engine::Object::Destroy(o);
}

void DestroyOnAnimationComplete::Reflect(engine::TypeBuilder<DestroyOnAnimationComplete>& t) {
  t.Field("m_destroyOnComplete", &DestroyOnAnimationComplete::m_destroyOnComplete)
      .Field("m_animator", &DestroyOnAnimationComplete::m_animator);
}

// -- ParticleSystemSimulationTime --------------------------------------------------------------
void ParticleSystemSimulationTime::Awake() {
  if (!m_particleSystem) m_particleSystem = GetComponent<engine::ParticleSystem>();
}

void ParticleSystemSimulationTime::Start() {
  engine::ParticleSystem* ps = m_particleSystem.get();
  if (!ps) {
    engine::Log::Warning("ParticleSystemSimulationTime on {}: no particle system", gameObject()->path());
    return;
  }
  // The system is advanced by time before it plays, so the effect appears already under way
  // instead of starting empty.
  ps->Simulate(time, true, true);
  ps->Play();
}

void ParticleSystemSimulationTime::Reflect(engine::TypeBuilder<ParticleSystemSimulationTime>& t) {
  t.Field("time", &ParticleSystemSimulationTime::time)
      .Field("m_particleSystem", &ParticleSystemSimulationTime::m_particleSystem);
}

// -- AnimationCallbacks ------------------------------------------------------------------------
void AnimationCallbacks::Reflect(engine::TypeBuilder<AnimationCallbacks>& t) {
  t.Field("m_callbacks", &AnimationCallbacks::m_callbacks);
}

}  // namespace framework
