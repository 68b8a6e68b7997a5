// Registers the component types of game/shop with the type registry (called from RegisterGameTypes).
#pragma once

namespace game {
void RegisterShopTypes();
}  // namespace game
