// LevelObjectsActiver: keeps only what is near the character active and destroys what it has left
// behind. Every 20th frame (after the frame's updates) it reads the character's position and, by
// Z distance only: sets the end area and each land active exactly when |dz| < 150 and each item
// when |dz| < 40; destroys lands and the end area more than 60 behind and items more than 10
// behind. Entries whose object is gone are dropped on the pass that finds them. `isUse` false
// stops it all.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/reflect.h"
#include "game/generation/activatable.h"

namespace game {

class Player;
class Land;
class EndArea;

class LevelObjectsActiver : public engine::Component {
  ENGINE_COMPONENT(LevelObjectsActiver)
 public:
  static constexpr float LandActiveDistance = 150;
  static constexpr float ItemActiveDistance = 40;
  static constexpr float LandDestroyDistance = 60;
  static constexpr float ItemDestroyDistance = 10;
  static constexpr int PassFrameInterval = 20;

  bool isUse = true;

  static void Reflect(engine::TypeBuilder<LevelObjectsActiver>& t);
  void Start() override;
  void LateUpdate() override;

  void AddLand(Land* land);
  void RemoveLand(Land* land);
  void AddItem(IActivatableObject* obj);
  void RemoveItem(IActivatableObject* obj);

  // One pass at the character's position `p` (the periodic pass calls it with the character's).
  void CheckAll(const engine::Vector3& p);

  size_t landCount() const { return m_lands.size(); }
  size_t itemCount() const { return m_items.size(); }

 private:
  engine::Ref<Player> m_player;
  std::vector<engine::Ref<Land>> m_lands;
  // Items are held by their component's handle (the marker itself is not a component).
  std::vector<engine::Ref<engine::Component>> m_items;
  engine::Ref<EndArea> m_endArea;
};

}  // namespace game
