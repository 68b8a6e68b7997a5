#include "game/flow/register_game.h"

#include "engine/core/reflect.h"
#include "framework/app/register.h"
#include "game/flow/game.h"
#if __has_include("framework/components/register.h")
#include "framework/components/register.h"
#define GAME_HAS_COMPONENTS 1
#endif
#if __has_include("game/generation/register.h")
#include "game/generation/register.h"
#define GAME_HAS_GENERATION 1
#endif

namespace game {

void RegisterGameTypes(engine::Engine&) {
  framework::RegisterAppTypes();
#ifdef GAME_HAS_COMPONENTS
  framework::RegisterFrameworkComponents();
#endif
#ifdef GAME_HAS_GENERATION
  RegisterGenerationTypes();
#endif
  engine::TypeRegistry::Register<Game>();
  engine::TypeRegistry::Register<Level>();
  engine::TypeRegistry::Register<UITitle>();
}

}  // namespace game
