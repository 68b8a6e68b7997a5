// LevelGenerator: builds the whole level once, on creation of the level scene, from the current
// level number: the chain of lands, the end area, the items along the lands, then the character
// ("Level/Player") and the background ("Level/BgBuild"). Every clone is a child of the "Level"
// object, registered with the LevelObjectsActiver on the same object and left inactive (except the
// first land A and what is chained from it, the end area, the character and the background), so
// that only the track near the character is live.
//
// The track runs toward world +Z. The builder only chains the templates' start and end markers and
// samples their paths; the shapes are the templates'. A missing template is logged with its field
// name and the level still loads without that piece.
//
// Every build is also written down in `record()` (lands, springs, items, end area, character) in
// creation order, for the level tool (tools/levelgen) and the tests.
//
// Sections: build record · LevelGenerator (fields, build steps, item pass, item creation).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/content.h"
#include "engine/core/reflect.h"
#include "engine/math/math.h"
#include "engine/physics/collision.h"
#include "framework/util/range.h"
#include "game/generation/level_generator_config.h"
#include "game/generation/template_ref.h"
#include "game/generation/types.h"

namespace engine {
class SmoothPath;
}

namespace game {

class Game;
class Level;
class LevelObjectsActiver;
class Land;
class Player;
class Key;
class ItemShield;
class Spring;
class EndArea;
class ParallelBars;

// -- build record ------------------------------------------------------------------------------
struct LevelBuildRecord {
  struct LandEntry {
    int index = 0;
    LandType kind = LandType::None;
    bool inTrack = true;  // false for ice lands
    engine::Vector3 start{0}, end{0};
    float yaw = 0;
  };
  struct SpringEntry {
    bool isLong = true;
    engine::Vector3 position{0};
  };
  struct ItemEntry {
    ItemType kind = ItemType::None;
    std::string variant;  // the food (Egg, Steak) or the woman template's name
    int land = -1;        // index in `lands`
    engine::Vector3 position{0};
    int side = 0;
    bool companion = false;
    int pair = 0;         // the same number on a key and its door, on a shield and its man; 0 none
    int gearGroup = 0;
  };
  struct BlockEntry {
    int multiplier = 0;
    float length = 0;
    int chairs = 0;
  };
  int level = 0;
  int landTable = 0, itemTable = 0;
  float maxDistance = 0, totalDistance = 0;
  double buildMs = 0;
  std::vector<LandEntry> lands;
  std::vector<SpringEntry> springs;
  std::vector<ItemEntry> items;
  bool hasEndArea = false;
  engine::Vector3 endAreaPosition{0};
  std::vector<BlockEntry> blocks;
  bool hasPlayer = false;
  engine::Vector3 playerPosition{0};
};

// -- LevelGenerator ----------------------------------------------------------------------------
class LevelGenerator : public engine::Component {
  ENGINE_COMPONENT(LevelGenerator)
 public:
  using TemplateRef = game::TemplateRef;
  using LandWeights = std::vector<LandWeightObject>;
  using ItemWeights = std::vector<ItemWeightObject>;
  struct PointObject {
    engine::Quaternion rotation{1, 0, 0, 0};
    engine::Vector3 position{0};
  };

  static constexpr float ParallelBarsLandOffsetY = 1.9f;
  static constexpr float MoveUpLandHeight = 2;
  static constexpr float LandIceMoveDownHeight = 8;
  static constexpr int32_t MaxLandCount = 100;

  // Fixed at construction (not settable in the scene).
  engine::Vector3 m_endParallelBarsOffset{0, -5.96f, 3.8f};
  engine::Vector3 m_landPositionFirst{0, 0, 100};
  std::vector<engine::RaycastHit> m_tempRaycastHits = std::vector<engine::RaycastHit>(32);

  // Templates (set in the scene).
  TemplateRef m_bgBuildTemplate;
  TemplateRef m_landATemplate, m_landBTemplate, m_landC_1Template, m_landC_2Template, m_landC_3Template,
      m_landDTemplate, m_landLadderTemplate, m_landIceTemplate;
  TemplateRef m_parallelBarsTemplate;   // bars that are the last land of the track
  TemplateRef m_parallelBars2Template;  // bars everywhere else
  TemplateRef m_slideWayTemplate, m_springBedTemplate, m_endAreaTemplate, m_playerTemplate;
  std::vector<TemplateRef> m_itemWomanTemplates;
  TemplateRef m_manTemplate, m_doorTemplate, m_keyTemplate, m_rotateStickTemplate, m_pendulumHammerTemplate,
      m_roseTemplate;
  std::vector<TemplateRef> m_itemFoodTemplates;  // egg at 0, steak at 1
  TemplateRef m_itemShieldTemplate, m_treasureChestKeyTemplate, m_boxTemplate, m_itemSkateTemplate,
      m_itemBallTemplate, m_gearTemplate;
  TemplateRef m_springLongTemplate, m_springShortTemplate;
  TemplateRef m_hurdleLongTemplate, m_hurdleShortTemplate, m_rollerTemplate, m_knifeLeftTemplate,
      m_boxingGloveTemplate;

  static void Reflect(engine::TypeBuilder<LevelGenerator>& t);
  void Awake() override;

  // -- build steps ---------------------------------------------------------------------------
  void Generate();
  void CreateLands();
  Land* CreateLandWithType(LandType type, const engine::Quaternion& rotation, const engine::Vector3& startPosition);
  Land* CreateLandA(const engine::Quaternion& rotation, const engine::Vector3& startPosition);
  Land* CreateLandB(const engine::Quaternion& rotation, const engine::Vector3& startPosition);
  Land* CreateLandC_1(const engine::Quaternion& rotation, const engine::Vector3& startPosition);
  Land* CreateLandC_2(const engine::Quaternion& rotation, const engine::Vector3& startPosition);
  Land* CreateLandC_3(const engine::Quaternion& rotation, const engine::Vector3& startPosition);
  Land* CreateLandD(const engine::Quaternion& rotation, const engine::Vector3& startPosition);
  Land* CreateLandLadder(const engine::Quaternion& rotation, const engine::Vector3& startPosition);
  Land* CreateLandIce(const engine::Quaternion& rotation, const engine::Vector3& startPosition);
  Land* CreateParallelBars(const engine::Quaternion& rotation, const engine::Vector3& startPosition);
  Land* CreateSlideWay(const engine::Quaternion& rotation, const engine::Vector3& startPosition);
  Land* CreateSpringBed(const engine::Quaternion& rotation, const engine::Vector3& startPosition);
  void OnPostProcessCreateLand(Land* land, bool isAddToLands);
  bool CheckAndCreateMoveUpLand(const engine::Quaternion& rotation, const engine::Vector3& startPosition);
  Spring* CreateSpringLongOrShort(const engine::Quaternion& rotation, const engine::Vector3& position);
  Spring* CreateSpringLong(const engine::Quaternion& rotation, const engine::Vector3& position);
  Spring* CreateSpringShort(const engine::Quaternion& rotation, const engine::Vector3& position);
  static LandWeights GetWeightObjectsWithRemovedDisableTypes(std::span<const LandWeightObject> weightObjects,
                                                             LandType disableTypes);
  static bool HasLandTypeAndWeightGreaterZeroWithLandWeightObjects(LandType landType,
                                                                   std::span<const LandWeightObject> landWeightObjects);
  void CreateEndArea();
  Player* CreatePlayer();
  void CreateBgBuild(Player* player);

  // -- item pass -----------------------------------------------------------------------------
  void CreateItemsWithLands(const std::vector<Land*>& lands);
  void CreateLandItems(Land* land, framework::RangeInteger evaluteRange, float offsetX, bool isCheckPointOnGround);
  void CreateLandC_2Items(Land* land, framework::RangeInteger evaluteRange);
  static std::vector<PointObject> GetPointsWithTrackPath(const engine::SmoothPath* trackPath, int evaluteCount);
  static bool GetLandIgnoreFirstItem(const Land* land, const Land* prevLand);
  void CreateItemsWithPointObjects(Land* land, const std::vector<PointObject>& pointObjects, bool ignoreFirstItem,
                                   float offsetX, bool isCheckPointOnGround);
  void CheckAndDisableItemTypes(ItemType& tempLandAllowItemTypes, const Land* land, float distanceStart,
                                float distanceEnd) const;
  bool GetLandOffsetPosition(const engine::Vector3& middlePos, const Land* land, const engine::Quaternion& rotation,
                             float offsetX, bool isCheckPointOnGround, engine::Vector3& point, int& signLR);
  bool GetPointOnLand(const engine::Vector3& point, const engine::Quaternion& rotation, const Land* land = nullptr);
  int GetCreateTreasureChestKeyLandIndex(const std::vector<Land*>& lands, const std::vector<int>& exclusives);
  int GetCreateTreasureChestKeyLandIndexWithNext(int currentCreateTreasureChestKeyLandIndex);

  // -- item creation -------------------------------------------------------------------------
  void CreateItemWithType(Land* land, ItemType itemType, const engine::Quaternion& rotation,
                          const engine::Vector3& itemPos, const engine::Vector3& middlePos, float offsetX,
                          bool isCheckPointOnGround, int signLR, bool allowCreateAdditionalItem);
  void CreateAdditionalItem(ItemType itemTypes, const std::vector<engine::Vector3>& positions,
                            const engine::Vector3& middlePos, Land* land, const engine::Quaternion& rotation,
                            float offsetX, bool isCheckPointOnGround, int signLR);
  std::vector<engine::Vector3> GetRemainOnGroundPoints(const engine::Vector3& middlePos, Land* land,
                                                       const engine::Quaternion& rotation, float offsetX,
                                                       bool isCheckPointOnGround, int signLR, bool isFilterSignLR);
  void CreateGear(Land* land, const engine::Quaternion& rotation, engine::Vector3 pos);

  // -- state ---------------------------------------------------------------------------------
  int levelNumber() const { return m_levelNumber; }
  const std::vector<engine::Ref<Land>>& lands() const { return m_lands; }
  const LevelBuildRecord& record() const { return m_record; }
  int gearGroupID() const { return m_gearGroupID; }

 private:
  engine::Object* Clone(const TemplateRef& tmpl, const char* field, const engine::Vector3& position,
                        const engine::Quaternion& rotation);
  Land* PlaceLand(const TemplateRef& tmpl, const char* field, LandType expected, const engine::Quaternion& rotation,
                  const engine::Vector3& startPosition);
  template <typename T>
  T* CreateItem(const TemplateRef& tmpl, const char* field, const engine::Quaternion& rotation,
                const engine::Vector3& position);
  // Clones an item template, registers its marker with the activator and records it.
  engine::Object* PlaceItem(const TemplateRef& tmpl, const char* field, ItemType kind, const std::string& variant,
                            const engine::Quaternion& rotation, const engine::Vector3& position, int side);
  void RecordItem(engine::Object* o, ItemType kind, const std::string& variant, const engine::Vector3& position,
                  int side);
  int LandRecordIndex(const Land* land) const;

  Game* m_game = nullptr;
  engine::Ref<Level> m_level;
  engine::Ref<engine::Transform> m_levelTransform;
  engine::Ref<LevelObjectsActiver> m_levelObjectsActiver;
  std::vector<engine::Ref<Land>> m_lands;  // the track in creation order; ice lands are not in it
  bool m_isLastCreate = false;
  std::vector<LandType> m_disableLandTypesList;
  int32_t m_createIndex = 0;
  int32_t m_createItemLandIndex = 0;
  float m_placeDensity = 1;
  float m_moveUpLandProbability = 0.5f;
  LandWeights m_canMoveUpLandWeightObjects;
  engine::Ref<Land> m_prevCreateItemsLand, m_nextCreateItemsLand;
  int32_t m_createTreasureChestKeyLandIndex = -1;
  engine::Ref<engine::Object> m_createdKey;         // the key's object
  engine::Ref<engine::Object> m_createdItemShield;  // the shield's object
  float m_landsTotalDistance = 0;
  float m_levelMaxDistance = 0;
  int32_t m_levelNumber = 0;
  ItemWeights m_allItemTypeWeightObjects;
  LandWeights m_landWeightObjects;
  bool m_isCreatedItemBallOrSkateOrShield = false;
  int32_t m_gearGroupID = 0;

  // Build-record bookkeeping.
  LevelBuildRecord m_record;
  std::vector<const Land*> m_recordLands;  // parallel to m_record.lands
  bool m_recordCompanion = false;
  int m_recordItemLand = -1;
  int m_pairCounter = 0;
  int m_pendingKeyPair = 0, m_pendingShieldPair = 0;
  std::vector<const char*> m_reportedMissing;  // template fields already reported missing in this build
};

}  // namespace game
