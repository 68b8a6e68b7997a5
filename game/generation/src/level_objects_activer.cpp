/*
 * Switches registered lands and items on and off by their z distance from the player, and destroys
 * those left far enough behind. Start looks up the player and the end area. The Add and Remove
 * methods maintain two lists, which LateUpdate hands to CheckAll on selected frames. The lists
 * keep their references while an object is inactive, which is how it can be switched on again.
 */
#include "game/generation/level_objects_activer.h"

#include <cmath>

#include "engine/core/time.h"
#include "game/generation/end_area.h"
#include "game/generation/land.h"
#include "game/player/player.h"

namespace game {

void LevelObjectsActiver::Reflect(engine::TypeBuilder<LevelObjectsActiver>& t) {
  t.Field("isUse", &LevelObjectsActiver::isUse);
}

void LevelObjectsActiver::Start() {
  if (engine::Object* o = engine::Object::Find("Level/Player")) m_player = o->GetComponent<Player>();
  if (engine::Object* o = engine::Object::Find("Level/EndArea")) m_endArea = o->GetComponent<EndArea>();
}

void LevelObjectsActiver::LateUpdate() {
  // Runs only on frames whose count divides evenly by PassFrameInterval, so a switch can come up
  // to PassFrameInterval - 1 frames late.
  if (!isUse || engine::Time::frameCount() % PassFrameInterval != 0) return;
  Player* player = m_player.get();
  if (!player) return;
  CheckAll(player->transform()->position());
}

namespace {

// Active exactly within `radius`; destroyed once more than `behind` behind the character.
void CheckObject(engine::Object* o, float pz, float radius, float behind) {
  // Signed: positive means ahead of the character. With pz 50, an object at z 20 gives -30, so a
  // `behind` of 25 destroys it, while one at z 80 is never destroyed here.
  float dz = o->transform().position().z - pz;
  o->SetActive(std::fabs(dz) < radius);
  if (dz < -behind) engine::Object::Destroy(o);
}

}  // namespace

void LevelObjectsActiver::AddLand(Land* land) { m_lands.emplace_back(land); }

void LevelObjectsActiver::RemoveLand(Land* land) {
  // Removes the first match only, and returns at once because erase invalidates the iterator.
  for (auto it = m_lands.begin(); it != m_lands.end(); ++it)
    if (it->get() == land) {
      m_lands.erase(it);
      return;
    }
}

void LevelObjectsActiver::AddItem(IActivatableObject* obj) {
  // Stores the component, not the interface pointer; RemoveItem must therefore compare against
  // component() too.
  if (obj) m_items.emplace_back(obj->component());
}

void LevelObjectsActiver::RemoveItem(IActivatableObject* obj) {
  if (!obj) return;
  engine::Component* c = obj->component();
  for (auto it = m_items.begin(); it != m_items.end(); ++it)
    if (it->get() == c) {
      m_items.erase(it);
      return;
    }
}

void LevelObjectsActiver::CheckAll(const engine::Vector3& p) {
  if (EndArea* endArea = m_endArea.get())
    if (!endArea->gameObject()->isDestroying())
      CheckObject(endArea->gameObject(), p.z, LandActiveDistance, LandDestroyDistance);
  // Walks backwards so that erasing entry i shifts only entries already checked.
  for (int i = static_cast<int>(m_lands.size()) - 1; i >= 0; --i) {
    Land* land = m_lands[i].get();
    if (!land) {
      m_lands.erase(m_lands.begin() + i);
      continue;
    }
    // An object already being destroyed can still resolve here, so it is left alone rather than
    // switched or destroyed again.
    if (!land->gameObject()->isDestroying())
      CheckObject(land->gameObject(), p.z, LandActiveDistance, LandDestroyDistance);
  }
  for (int i = static_cast<int>(m_items.size()) - 1; i >= 0; --i) {
    engine::Component* item = m_items[i].get();
    if (!item) {
      m_items.erase(m_items.begin() + i);
      continue;
    }
    if (!item->gameObject()->isDestroying())
      CheckObject(item->gameObject(), p.z, ItemActiveDistance, ItemDestroyDistance);
  }
}

}  // namespace game
