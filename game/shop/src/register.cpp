/*
 * Registers the shop's types with the engine's type registry, then hands the victory panel a
 * source of random prizes. The panel can ask for an item through that hook without calling the
 * catalogue itself. The lookup runs at each request, so it follows the unlocks saved by then.
 */
#include "game/shop/register.h"

#include "engine/core/reflect.h"
#include "game/shop/panel_got_item.h"
#include "game/shop/panel_shop.h"
#include "game/shop/panel_treasure_chest.h"
#include "game/shop/player_skin.h"
#include "game/ui/panel_victory.h"

namespace game {

// The lambda assigned at the end captures nothing, so it stays valid after this function returns.
void RegisterShopTypes() {
  using engine::TypeRegistry;
  TypeRegistry::Register<PanelShop>();
  TypeRegistry::Register<ShopButtonItem>();
  TypeRegistry::Register<ShopButtonTag>();
  TypeRegistry::Register<ShopItemPopupGroup>();
  TypeRegistry::Register<PanelFullScreenText>();
  TypeRegistry::Register<FullScreenText>();
  TypeRegistry::Register<PlayerSkinManager>();
  TypeRegistry::Register<RenderTextureGetter>();
  TypeRegistry::Register<PlayerModelPreview>();
  TypeRegistry::Register<ItemModelPreview>();
  TypeRegistry::Register<ShopIconBaker>();
  TypeRegistry::Register<ShopStage>();
  TypeRegistry::Register<PanelTreasureChest>();
  TypeRegistry::Register<ImageTreasureChestItem>();
  TypeRegistry::Register<PanelGotItem>();
  TypeRegistry::Register<PanelUnlockSkin>();
  // The victory panel's got-item offer draws from the catalogue.
  PanelVictory::randomLockedItemSource() = [] { return ShopCatalogue::GetLocalRandomLockedAndNoneAdShopItem(); };
}

}  // namespace game
