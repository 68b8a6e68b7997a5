// Registers the component types of game/objects with the type registry (called from RegisterGameTypes).
#pragma once

namespace game {
void RegisterObjectsTypes();
}  // namespace game
