#include "engine/tween/module.h"

namespace engine {

TweenSystem::TweenSystem(Engine& engine) : engine_(engine) {
  Tweens::KillAll(false);  // nothing survives from an earlier engine
  Tweens::SetCapacity(200, 50);
}

TweenSystem::~TweenSystem() {
  Tweens::KillAll(false);
  if (engine_.subsystem(SubsystemSlot::Tween) == this) engine_.SetSubsystem(SubsystemSlot::Tween, nullptr);
}

// After the components' Update calls: a tween started by an Update call this frame makes its
// first step in the same frame, and routines/delayed calls see last frame's tween values.
void TweenSystem::Update(float dt) { Tweens::Update(dt, engine_.time().unscaledDeltaTime); }

}  // namespace engine
