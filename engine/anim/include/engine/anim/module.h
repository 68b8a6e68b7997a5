// The animation module: the AnimationSystem steps every enabled Animator once per frame, in the
// Animation slot after the components' Update calls, then dispatches the frame's clip events.
#pragma once

#include <vector>

#include "engine/core/engine.h"

namespace engine {

class Animator;

class AnimationSystem : public Subsystem {
 public:
  explicit AnimationSystem(Engine& engine);
  ~AnimationSystem() override;
  AnimationSystem(const AnimationSystem&) = delete;
  AnimationSystem& operator=(const AnimationSystem&) = delete;

  void Update(float dt) override;
  static AnimationSystem* Current();
  size_t animatorCount() const;

  // -- used by Animator -------------------------------------------------------------------------
  void Add(Animator* a);
  void Remove(Animator* a);

 private:
  Engine& engine_;
  std::vector<Animator*> animators_;  // removed entries are null until the end of an update
  bool updating_ = false;
};

// Registers Animator and the "anim:" loader (content/anims/<name>.json).
void RegisterAnimationTypes(Engine& engine);

}  // namespace engine
