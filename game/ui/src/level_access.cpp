/*
 * Forwards single questions and requests to components looked up on the object passed in. Nothing
 * is cached between calls, so a caller may hand over the result of a scene search unchecked, and a
 * replaced object is picked up on the next call.
 */
#include "level_access.h"

#include "game/flow/level.h"
#include "game/generation/end_area.h"
#include "game/player/player.h"

namespace game::level_access {

namespace {
Player* P(engine::Object* o) { return o ? o->GetComponent<Player>() : nullptr; }
Level* L(engine::Object* o) { return o ? o->GetComponent<Level>() : nullptr; }
}  // namespace

bool PlayerIsStarting(engine::Object* player) {
  Player* p = P(player);
  return p && p->isStarting();
}

bool PlayerIsOnEndArea(engine::Object* player) {
  Player* p = P(player);
  return p && p->isOnEndArea();
}

void PlayerStartRun(engine::Object* player) {
  if (Player* p = P(player)) p->StartRun();
}

void PlayerGotCar(engine::Object* player) {
  if (Player* p = P(player)) p->OnGotVehicle(Player::VehicleType::Car);
}

// Writes out only on success; on false the caller's value is unchanged.
bool PlayerPositionInit(engine::Object* player, engine::Vector3& out) {
  Player* p = P(player);
  if (!p) return false;
  out = p->positionInit();
  return true;
}

bool EndAreaStartZ(engine::Object* endArea, float& out) {
  EndArea* e = endArea ? endArea->GetComponent<EndArea>() : nullptr;
  // Both the component and its end point may be absent, and either case reports false.
  EndPoint* ep = e ? e->endPoint() : nullptr;
  if (!ep) return false;
  out = ep->start().z;
  return true;
}

int LevelRoseCount(engine::Object* level) {
  Level* l = L(level);
  return l ? l->roseCount() : 0;
}

int LevelVictoryMultiplier(engine::Object* level) {
  Level* l = L(level);
  return l ? l->victoryMultiplier() : 0;
}

}  // namespace game::level_access
