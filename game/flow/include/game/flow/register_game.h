#pragma once

namespace engine {
class Engine;
}

namespace game {
// Registers every framework and game component type, so content files can name them.
void RegisterGameTypes(engine::Engine& engine);
}  // namespace game
