// Registers the component types of game/player with the type registry (called from RegisterGameTypes).
#pragma once

namespace game {
void RegisterPlayerTypes();
}  // namespace game
