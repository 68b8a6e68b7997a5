/*
 * Enters the component types of the game objects in the engine's type registry through a single
 * function.
 */
#include "game/objects/register.h"

#include "engine/core/reflect.h"
#include "game/objects/figures.h"
#include "game/objects/fracture.h"
#include "game/objects/item_woman.h"
#include "game/objects/land_ice.h"
#include "game/objects/obstacles.h"
#include "game/objects/pickups.h"
#include "game/objects/showroom_objects.h"

namespace game {

// The list is kept by hand and nothing here discovers types, so a new component has to be added as
// its own line.
void RegisterObjectsTypes() {
  using engine::TypeRegistry;
  TypeRegistry::Register<FracturePart>();
  TypeRegistry::Register<FractureEffect>();
  TypeRegistry::Register<FragmentCutter>();
  TypeRegistry::Register<FractureObject>();
  TypeRegistry::Register<Box>();
  TypeRegistry::Register<Hurdle>();
  TypeRegistry::Register<Knife>();
  TypeRegistry::Register<BoxingGlove>();
  TypeRegistry::Register<Gear>();
  TypeRegistry::Register<Roller>();
  TypeRegistry::Register<RotateStick>();
  TypeRegistry::Register<PendulumHammer>();
  TypeRegistry::Register<Door>();
  TypeRegistry::Register<Man>();
  TypeRegistry::Register<Woman>();
  TypeRegistry::Register<ItemWoman>();
  // Stands ahead of Rose, Key, TreasureChestKey, Egg and Steak, whose Reflect functions name it as
  // their base. Keep that order when adding another pickup built on it.
  TypeRegistry::Register<PlayParticleObject>();
  TypeRegistry::Register<Rose>();
  TypeRegistry::Register<Key>();
  TypeRegistry::Register<TreasureChestKey>();
  TypeRegistry::Register<Egg>();
  TypeRegistry::Register<Steak>();
  TypeRegistry::Register<Yaling>();
  TypeRegistry::Register<ItemShield>();
  TypeRegistry::Register<ItemBall>();
  TypeRegistry::Register<ItemSkate>();
  TypeRegistry::Register<LandIce>();
  TypeRegistry::Register<ShowroomObjects>();
}

}  // namespace game
