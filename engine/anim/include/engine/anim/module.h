// The animation module: the AnimationSystem steps every enabled Animator once per frame, in the
// Animation slot after the components' Update calls; each animator dispatches its clip events
// right after its own step. Animators enabled before the system exists are stepped too.
#pragma once

#include <vector>

#include "engine/core/engine.h"

namespace engine {

class Animator;

class AnimationSystem : public Subsystem {
 public:
  static constexpr SubsystemSlot kSlot = SubsystemSlot::Animation;
  explicit AnimationSystem(Engine& engine);
  ~AnimationSystem() override;
  AnimationSystem(const AnimationSystem&) = delete;
  AnimationSystem& operator=(const AnimationSystem&) = delete;

  void Update(float dt) override;
  static AnimationSystem* Current();
  size_t animatorCount() const;

  // -- used by Animator -------------------------------------------------------------------------
  static void Add(Animator* a);
  static void Remove(Animator* a);

 private:
  Engine& engine_;
};

// Registers Animator and the "anim:" loader (content/anims/<name>.json).
void RegisterAnimationTypes(Engine& engine);

}  // namespace engine
