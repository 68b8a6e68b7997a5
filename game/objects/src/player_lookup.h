// Finding the character at "Level/Player": looked up on first need and again at most every 25
// physics steps while it is missing (a showroom or a test may have none).
#pragma once

#include "engine/core/handle.h"
#include "engine/core/object.h"
#include "game/player/player.h"

namespace game {

inline Player* FindPlayer(engine::Ref<Player>& cache, int& retryCountdown) {
  if (Player* p = cache.get()) return p;
  if (retryCountdown > 0) {
    --retryCountdown;
    return nullptr;
  }
  retryCountdown = 25;
  if (engine::Object* o = engine::Object::Find("Level/Player")) cache = o->GetComponent<Player>();
  return cache.get();
}

// Obstacle z minus character z (the track runs toward +z).
inline float SignDistanceZ(const engine::Component* self, const Player* player) {
  return self->transform()->position().z - player->transform()->position().z;
}

}  // namespace game
