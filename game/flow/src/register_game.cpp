#include "game/flow/register_game.h"

#include "engine/core/reflect.h"
#include "framework/app/register.h"
#include "framework/components/register.h"
#include "game/flow/game.h"
#include "game/generation/register.h"
#include "game/objects/register.h"
#include "game/player/register.h"
#include "game/shop/register.h"
#include "game/ui/register.h"

namespace game {

// Every folder of the game layer registers its own types; each is named here so that none is
// skipped. Order does not matter: registration only records the types.
void RegisterGameTypes(engine::Engine&) {
  framework::RegisterAppTypes();
  framework::RegisterFrameworkComponents();
  RegisterGenerationTypes();
  RegisterPlayerTypes();
  RegisterObjectsTypes();
  RegisterUiTypes();
  RegisterShopTypes();
  engine::TypeRegistry::Register<Game>();
  engine::TypeRegistry::Register<Level>();
  engine::TypeRegistry::Register<UITitle>();
}

}  // namespace game
