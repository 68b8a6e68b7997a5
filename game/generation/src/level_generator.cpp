#include "game/generation/level_generator.h"

#include "engine/core/log.h"
#include "game/generation/land.h"
#include "game/generation/level_objects_activer.h"

namespace game {

void LevelGenerator::Reflect(engine::TypeBuilder<LevelGenerator>& t) {
  t.Field("m_bgBuildTemplate", &LevelGenerator::m_bgBuildTemplate)
      .Field("m_landATemplate", &LevelGenerator::m_landATemplate)
      .Field("m_landBTemplate", &LevelGenerator::m_landBTemplate)
      .Field("m_landC_1Template", &LevelGenerator::m_landC_1Template)
      .Field("m_landC_2Template", &LevelGenerator::m_landC_2Template)
      .Field("m_landC_3Template", &LevelGenerator::m_landC_3Template)
      .Field("m_landDTemplate", &LevelGenerator::m_landDTemplate)
      .Field("m_landLadderTemplate", &LevelGenerator::m_landLadderTemplate)
      .Field("m_landIceTemplate", &LevelGenerator::m_landIceTemplate)
      .Field("m_parallelBarsTemplate", &LevelGenerator::m_parallelBarsTemplate)
      .Field("m_parallelBars2Template", &LevelGenerator::m_parallelBars2Template)
      .Field("m_slideWayTemplate", &LevelGenerator::m_slideWayTemplate)
      .Field("m_springBedTemplate", &LevelGenerator::m_springBedTemplate)
      .Field("m_endAreaTemplate", &LevelGenerator::m_endAreaTemplate)
      .Field("m_playerTemplate", &LevelGenerator::m_playerTemplate)
      .Field("m_itemWomanTemplates", &LevelGenerator::m_itemWomanTemplates)
      .Field("m_manTemplate", &LevelGenerator::m_manTemplate)
      .Field("m_doorTemplate", &LevelGenerator::m_doorTemplate)
      .Field("m_keyTemplate", &LevelGenerator::m_keyTemplate)
      .Field("m_rotateStickTemplate", &LevelGenerator::m_rotateStickTemplate)
      .Field("m_pendulumHammerTemplate", &LevelGenerator::m_pendulumHammerTemplate)
      .Field("m_roseTemplate", &LevelGenerator::m_roseTemplate)
      .Field("m_itemFoodTemplates", &LevelGenerator::m_itemFoodTemplates)
      .Field("m_itemShieldTemplate", &LevelGenerator::m_itemShieldTemplate)
      .Field("m_treasureChestKeyTemplate", &LevelGenerator::m_treasureChestKeyTemplate)
      .Field("m_boxTemplate", &LevelGenerator::m_boxTemplate)
      .Field("m_itemSkateTemplate", &LevelGenerator::m_itemSkateTemplate)
      .Field("m_itemBallTemplate", &LevelGenerator::m_itemBallTemplate)
      .Field("m_gearTemplate", &LevelGenerator::m_gearTemplate)
      .Field("m_springLongTemplate", &LevelGenerator::m_springLongTemplate)
      .Field("m_springShortTemplate", &LevelGenerator::m_springShortTemplate)
      .Field("m_hurdleLongTemplate", &LevelGenerator::m_hurdleLongTemplate)
      .Field("m_hurdleShortTemplate", &LevelGenerator::m_hurdleShortTemplate)
      .Field("m_rollerTemplate", &LevelGenerator::m_rollerTemplate)
      .Field("m_knifeLeftTemplate", &LevelGenerator::m_knifeLeftTemplate)
      .Field("m_boxingGloveTemplate", &LevelGenerator::m_boxingGloveTemplate);
}

void LevelGenerator::Awake() {}

}  // namespace game
