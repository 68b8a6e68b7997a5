#include "level_access.h"

// The character, level controller and end area arrive from their own folders; until their
// headers are there this reads an idle character and an empty level.
#if __has_include("game/player/player.h")
#include "game/player/player.h"
#define GAME_UI_HAS_PLAYER 1
#endif
#if __has_include("game/flow/level.h")
#include "game/flow/level.h"
#define GAME_UI_HAS_LEVEL 1
#endif
#if __has_include("game/generation/end_area.h")
#include "game/generation/end_area.h"
#define GAME_UI_HAS_END_AREA 1
#endif

namespace game::level_access {

bool PlayerIsStarting(engine::Object* player) { return false; }
bool PlayerIsOnEndArea(engine::Object* player) { return false; }
void PlayerStartRun(engine::Object* player) {}
void PlayerGotCar(engine::Object* player) {}
bool PlayerPositionInit(engine::Object* player, engine::Vector3& out) { return false; }
bool EndAreaStartZ(engine::Object* endArea, float& out) { return false; }
int LevelRoseCount(engine::Object* level) { return 0; }
int LevelVictoryMultiplier(engine::Object* level) { return 0; }

}  // namespace game::level_access
