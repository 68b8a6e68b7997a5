// Registers the component types of game/generation with the type registry (called from RegisterGameTypes).
#pragma once

namespace game {
void RegisterGenerationTypes();
}  // namespace game
