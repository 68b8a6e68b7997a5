// Handing a won item over in the shop (the treasure chest and the got-item offer).
#pragma once

#include <functional>

#include "game/shop/shop_catalogue.h"

namespace game {

class PanelShop;

// Opens the shop; half a second later its page is built and the item unlocked there (saved,
// previewed, equipped, highlighted, stars), or `unlockedError` is logged when the item is
// unlocked or ad-marked already. `onShopClosed` runs once when the shop is closed. Should the
// shop be closed before the half second, the item is unlocked and worn then, so it is never lost.
void HandOverInShop(PanelShop* shop, ShopItemKey item, const char* unlockedError, std::function<void()> onShopClosed);

}  // namespace game
