/*
 * Registers the land, obstacle, end area and level control types of this module with the engine's
 * type registry, all from one function. Register takes no arguments: the template parameter alone
 * selects the type, so its declaration must come from one of the headers included here.
 */
#include "game/generation/register.h"

#include "engine/core/reflect.h"
#include "game/generation/end_area.h"
#include "game/generation/land.h"
#include "game/generation/level_generator.h"
#include "game/generation/level_objects_activer.h"

namespace game {

void RegisterGenerationTypes() {
  using engine::TypeRegistry;
  TypeRegistry::Register<Land>();
  TypeRegistry::Register<LandC_2>();
  TypeRegistry::Register<ParallelBars>();
  TypeRegistry::Register<SlideWay>();
  TypeRegistry::Register<SpringBed>();
  TypeRegistry::Register<Spring>();
  TypeRegistry::Register<BgBuild>();
  TypeRegistry::Register<EndPoint>();
  TypeRegistry::Register<EndAreaMultiplier>();
  TypeRegistry::Register<Chair>();
  TypeRegistry::Register<EndAreaBlock>();
  TypeRegistry::Register<EndArea>();
  TypeRegistry::Register<LevelGenerator>();
  TypeRegistry::Register<LevelObjectsActiver>();
}

}  // namespace game
