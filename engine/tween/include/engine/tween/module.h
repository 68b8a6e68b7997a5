// The tween subsystem (SubsystemSlot::Tween): advances the tweens once per frame on scaled game
// time (and unscaled time for SetUpdate(true) tweens), after the components' Update calls.
// Constructing it takes the slot, reserves the default capacity (200 tweens, 50 sequences) and
// clears any tweens left from an earlier engine; destroying it kills the rest quietly.
#pragma once

#include "engine/core/engine.h"
#include "engine/tween/tween.h"

namespace engine {

class TweenSystem : public Subsystem {
 public:
  static constexpr SubsystemSlot kSlot = SubsystemSlot::Tween;
  explicit TweenSystem(Engine& engine);
  ~TweenSystem() override;
  TweenSystem(const TweenSystem&) = delete;
  TweenSystem& operator=(const TweenSystem&) = delete;

  void Update(float dt) override;

 private:
  Engine& engine_;
};

}  // namespace engine
