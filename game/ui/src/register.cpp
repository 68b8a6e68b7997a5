/*
 * Hands the component types of the level interface to the engine's type registry in one
 * unconditional list.
 */
#include "game/ui/register.h"

#include "engine/core/reflect.h"
#include "game/ui/canvas_level.h"
#include "game/ui/effects.h"
#include "game/ui/panel_failure.h"
#include "game/ui/panel_level.h"
#include "game/ui/panel_settings.h"
#include "game/ui/panel_victory.h"

namespace game {

// Nothing is gathered automatically: a new component needs its own line here and its header above.
// Helpers count too, which is why ProgressBox is listed beside PanelVictory although both are
// implemented together. There is no guard against a second call.
void RegisterUiTypes() {
  using engine::TypeRegistry;
  TypeRegistry::Register<MoneyImage>();
  TypeRegistry::Register<AddMoneysEffect>();
  TypeRegistry::Register<CoinImage>();
  TypeRegistry::Register<GetCoinsEffect>();
  TypeRegistry::Register<FadeToTarget>();
  TypeRegistry::Register<CanvasLevel>();
  TypeRegistry::Register<PanelStart>();
  TypeRegistry::Register<ButtonShop>();
  TypeRegistry::Register<KeysBar>();
  TypeRegistry::Register<PanelLevel>();
  TypeRegistry::Register<LevelProgressGroup>();
  TypeRegistry::Register<ImageRoseCountText>();
  TypeRegistry::Register<MoreGamesStripFrame>();
  TypeRegistry::Register<PanelVictory>();
  TypeRegistry::Register<ProgressBox>();
  TypeRegistry::Register<PanelFailure>();
  TypeRegistry::Register<NoMoreMoniesGroup>();
  TypeRegistry::Register<PanelSettings>();
  TypeRegistry::Register<ButtonSettingsPopupGroup>();
}

}  // namespace game
