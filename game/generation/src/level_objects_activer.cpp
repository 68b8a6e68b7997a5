#include "game/generation/level_objects_activer.h"

#include "engine/core/time.h"
#include "game/generation/end_area.h"
#include "game/generation/land.h"

namespace game {

void LevelObjectsActiver::Reflect(engine::TypeBuilder<LevelObjectsActiver>& t) {
  t.Field("isUse", &LevelObjectsActiver::isUse);
}

void LevelObjectsActiver::Start() {}

void LevelObjectsActiver::LateUpdate() {}

void LevelObjectsActiver::AddLand(Land* land) { m_lands.emplace_back(land); }

void LevelObjectsActiver::RemoveLand(Land* land) {
  for (auto it = m_lands.begin(); it != m_lands.end(); ++it)
    if (it->get() == land) {
      m_lands.erase(it);
      return;
    }
}

void LevelObjectsActiver::AddItem(IActivatableObject* obj) {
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

void LevelObjectsActiver::CheckAll(const engine::Vector3&) {}

}  // namespace game
