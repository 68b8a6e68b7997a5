// Registers the component types of game/ui with the type registry (called from RegisterGameTypes).
#pragma once

namespace game {
void RegisterUiTypes();
}  // namespace game
