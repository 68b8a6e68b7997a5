// The thin driver between the character controller and the animator of the character model: the
// animation state is one integer parameter, "StateFlag" (the PlayerStateFlag values), plus the
// float "HasWoman" that blends the arms into the carrying pose. The controller asset (one state
// per value, a state named "JumpUp", the carrying-arms layer) belongs to the character template.
#pragma once

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/reflect.h"

namespace engine {
class Animator;
}

namespace game {

enum class PlayerStateFlag : int {
  None = -1,
  Dance = 0,
  Rotate = 1,
  Run = 2,
  JumpToHandstand = 3,
  Dead = 4,
  JumpUp = 5,
  JumpDown = 6,
  Cross = 7,
  SitSliding = 8,
  DriveCar = 9,
  Skate = 10,
  CollideObstacle = 11,
  parallelBarsSliging = 12,
  StopMovingLittleTime = 13,
};

class PlayerAnimator : public engine::Component {
  ENGINE_COMPONENT(PlayerAnimator)
 public:
  static int s_stateFlagHash;  // hash of "StateFlag"
  static int s_hasWomanHash;   // hash of "HasWoman"

  engine::Ref<engine::Animator> m_animator;

  static void Reflect(engine::TypeBuilder<PlayerAnimator>& t);

  // The current value of "StateFlag" (Dance when there is no animator).
  int stateFlag() const;
  PlayerStateFlag state() const { return static_cast<PlayerStateFlag>(stateFlag()); }
  // Writes the state, then clears the yaw that a spinning clip may have left on the model.
  void SetState(PlayerStateFlag stateFlag);
  void SetHasWoman(bool value);
  // Restarts `stateName` on layer 0 at the clamped time when it is the state playing there.
  void SetCurrentAnimationTime(const char* stateName, float normalizedTime);

  void Awake() override;

 private:
  int fallbackState_ = 0;  // the state word when the model has no animator
};

}  // namespace game
