// What the level interface reads from and asks of the character, the level controller and the
// end area, in one place. Every function takes the scene object and is safe on a missing object
// or component (false, zero or nothing).
#pragma once

#include "engine/core/object.h"
#include "engine/math/math.h"

namespace game::level_access {

bool PlayerIsStarting(engine::Object* player);
bool PlayerIsOnEndArea(engine::Object* player);
// Records the start time, sets the starting flag and begins running.
void PlayerStartRun(engine::Object* player);
// Gives the character the luxury car.
void PlayerGotCar(engine::Object* player);
// The position the character was created at (false when unknown).
bool PlayerPositionInit(engine::Object* player, engine::Vector3& out);
// The z of the end area's entry marker (false when unknown).
bool EndAreaStartZ(engine::Object* endArea, float& out);
int LevelRoseCount(engine::Object* level);
int LevelVictoryMultiplier(engine::Object* level);

}  // namespace game::level_access
