// Timed object components: show an object late, hide or destroy it after a delay, float it up and
// remove it, remove it when its animation ends, or start its particle effect part-way through.
//
// The three delay components count through App's Delayer: engine time that stands still while
// the application is paused, and a pending call that disappears with the component that asked
// for it. Without an App in the scenes they fall back to the engine's named delayed calls (game
// time, not held by the pause) and say so once in the log.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/call.h"
#include "engine/core/component.h"
#include "engine/core/reflect.h"

namespace engine {
class AnimationClip;
class Animator;
class ParticleSystem;
struct AnimationEvent;
}  // namespace engine

namespace framework {

// Runs `fn` after `time` seconds through App's Delayer (owned by `owner`), or through the owner's
// named delayed call `method` when there is no App.
void DelayFor(engine::Component* owner, float time, const char* method, std::function<void()> fn);

class DelayActiver : public engine::Component {
  ENGINE_COMPONENT(DelayActiver)
 public:
  enum class MethodType { OnFirstFrame = 0, EveryFrame = 1 };
  float time = 5;
  MethodType disableOnMethod = MethodType::OnFirstFrame;

  void Start() override;
  void Update() override;
  void DisableAndStartDelay();
  void ActiveSelf();
  static void Reflect(engine::TypeBuilder<DelayActiver>& t);
};

class DelayDestroyer : public engine::Component {
  ENGINE_COMPONENT(DelayDestroyer)
 public:
  float time = 5;
  bool m_isDelaying = false;

  void Update() override;
  void DestroySelf();
  static void Reflect(engine::TypeBuilder<DelayDestroyer>& t);
};

class DelayDisabler : public engine::Component {
  ENGINE_COMPONENT(DelayDisabler)
 public:
  float time = 5;
  bool m_isDelaying = false;

  void Update() override;
  void DisableSelf();
  static void Reflect(engine::TypeBuilder<DelayDisabler>& t);
};

class MoveUpDestroy : public engine::Component {
  ENGINE_COMPONENT(MoveUpDestroy)
 public:
  float m_moveUpDistance = 40;
  float m_duration = 1;

  void Start() override;
  void OnDestroy() override;
  static void Reflect(engine::TypeBuilder<MoveUpDestroy>& t);
};

class DestroyOnAnimationComplete : public engine::Component {
  ENGINE_COMPONENT(DestroyOnAnimationComplete)
 public:
  engine::Ref<engine::Object> m_destroyOnComplete;
  engine::Ref<engine::Animator> m_animator;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;  // takes this instance's end event off the shared clip
  // Called by the clip's end event; only events that carry this component count.
  void OnComplete(engine::Component* objectReference);
  static void Reflect(engine::TypeBuilder<DestroyOnAnimationComplete>& t);

 private:
  std::weak_ptr<engine::AnimationClip> clip_;  // the clip that carries this instance's event
};

class ParticleSystemSimulationTime : public engine::Component {
  ENGINE_COMPONENT(ParticleSystemSimulationTime)
 public:
  float time = 5;
  engine::Ref<engine::ParticleSystem> m_particleSystem;

  void Awake() override;
  void Start() override;
  static void Reflect(engine::TypeBuilder<ParticleSystemSimulationTime>& t);
};

// A list of (time, call) entries for an animation to trigger; no behaviour of its own.
class AnimationCallbacks : public engine::Component {
  ENGINE_COMPONENT(AnimationCallbacks)
 public:
  struct Callback {
    float time = 0;
    // Calls wired in the scene ({"target": path, "method": name}, optional "argument"), bound when
    // the scene loads.
    std::vector<engine::Call> func;
    static void Reflect(engine::StructBuilder<Callback>& b) { b.Field("time", &Callback::time).Field("func", &Callback::func); }
  };
  std::vector<Callback> m_callbacks;
  static void Reflect(engine::TypeBuilder<AnimationCallbacks>& t);
};

}  // namespace framework

ENGINE_ENUM_NAMES(framework::DelayActiver::MethodType, false, {{"OnFirstFrame", 0}, {"EveryFrame", 1}})
