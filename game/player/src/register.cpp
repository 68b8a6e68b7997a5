/*
 * Makes the player module's component types known to the type registry through one call and links
 * the "OnComplete" animation event to its handler.
 */
#include "game/player/register.h"

#include "engine/anim/animator.h"
#include "engine/core/reflect.h"
#include "game/player/player.h"
#include "game/player/player_animator.h"
#include "game/player/player_arm.h"
#include "game/player/player_effects.h"

namespace game {

void RegisterPlayerTypes() {
  engine::TypeRegistry::Register<Player>();
  engine::TypeRegistry::Register<PlayerArm>();
  engine::TypeRegistry::Register<PlayerAnimator>();
  engine::TypeRegistry::Register<PlayerShieldEffect>();
  engine::TypeRegistry::Register<RotateAttackEffectAnimator>();
  engine::TypeRegistry::Register<RotateAttackEffect>();
  // Hands over the event's object parameter, which the handler compares with its own address
  // before it tells listeners.
  engine::AnimationEventMethods::Register<RotateAttackEffectAnimator>(
      "OnComplete", [](RotateAttackEffectAnimator& self, const engine::AnimationEvent& e) {
        self.OnComplete(e.objectReferenceParameter.get());
      });
}

}  // namespace game
