/*
 * Builds a whole level in one go when it wakes: the track, the end area, the items, the character
 * and the background. Lands are drawn by weight and chained, each starting where the last entry of
 * m_lands ends, until the ground distance reaches the level's limit or the land count runs out. A
 * land may add further lands or springs and may forbid kinds for the next step through
 * m_disableLandTypesList. Clones start inactive and are handed to the LevelObjectsActiver, while
 * m_record collects what was built. The order of the passes matters, since each reads positions
 * left by the earlier ones.
 */
#include "game/generation/level_generator.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/camrig/path.h"
#include "engine/core/engine.h"
#include "engine/core/frame_profile.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/core/settings.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "framework/app/app.h"
#include "framework/util/random_util.h"
#include "framework/util/weight_objects_util.h"
#include "game/flow/game.h"
#include "game/flow/level.h"
#include "game/generation/end_area.h"
#include "item_links.h"
#include "game/generation/land.h"
#include "game/generation/level_objects_activer.h"
#include "game/player/player.h"

namespace game {

using engine::Log;
using engine::Object;
using engine::Quaternion;
using engine::Random;
using engine::Vector3;
using framework::RandomUtil;
using framework::WeightObjectsUtil;

namespace {

// The vector is taken by value, so the caller's height is untouched.
Vector3 Flat(Vector3 v) {
  v.y = 0;
  return v;
}

// Height is ignored so that raised or lowered lands count by their ground length: from (0, 0, 0)
// to (3, 9, 4) is 5.
float GroundDistance(const Vector3& a, const Vector3& b) { return engine::Vec3::Distance(Flat(a), Flat(b)); }

// The table index of a level (the rule of LevelGeneratorConfig::GetLevelStepIndex, without its log line).
int TableIndex(int levelNumber, int length) {
  // Levels 4 and 5 both give index 3 and level 6 gives 4. The clamp turns level 0, which would
  // yield -1, into index 0, and holds high levels at the last table.
  int n = LevelGeneratorConfig::StartMultipleLevelNumber;
  int step = levelNumber <= n ? levelNumber - 1 : (levelNumber - n - 1) / LevelGeneratorConfig::MultipleCount + n;
  return std::clamp(step, 0, length - 1);
}

}  // namespace

// -- fields -------------------------------------------------------------------------------------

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

// -- creation -----------------------------------------------------------------------------------

void LevelGenerator::Awake() {
  framework::App* app = framework::App::instance;
  // Without a running app there is no game root, and the level number comes from a setting further
  // down.
  m_game = app ? app->GetGame<Game>() : nullptr;
  Log::Info("LevelGenerator: game root {}", m_game ? m_game->name() : std::string("(none)"));

  // The "Level" object of this scene: the own object when it is it, else the scene's root.
  Object* levelObject = gameObject()->name() == "Level" ? gameObject() : nullptr;
  if (!levelObject && gameObject()->scene()) levelObject = gameObject()->scene()->FindRoot("Level");
  // Last attempt, through the general object search, when the own object and the scene root did
  // not match.
  if (!levelObject) levelObject = Object::Find("Level");
  if (!levelObject) {
    Log::Error("LevelGenerator: the scene has no object named \"Level\"; nothing is built");
    return;
  }
  m_levelTransform = &levelObject->transform();
  m_level = levelObject->GetComponent<Level>();
  m_levelObjectsActiver = GetComponent<LevelObjectsActiver>();
  if (!m_levelObjectsActiver) Log::Error("LevelGenerator: no LevelObjectsActiver beside it; nothing will be switched by distance");
  // Has to happen before Generate: the clones become children of the same object, and this loop
  // would also switch off those meant to start active, such as the first land and the character.
  for (int i = 0; i < levelObject->transform().childCount(); ++i)
    levelObject->transform().GetChild(i)->gameObject()->SetActive(false);

  if (m_game) {
    m_levelNumber = m_game->levelNumber();
  } else {
    m_levelNumber = engine::Engine::Get().settings().GetInt("game.debugLevel", 1);
    Log::Info("LevelGenerator: no game root; building level {}", m_levelNumber);
  }
  Log::Info("在第{0}完成出现所有物品和地形块类型", LevelGeneratorConfig::GetTutoriaLevelNumber());
  Generate();
}

// Runs the passes in the order their data needs. The end area attaches to the last land and may
// itself add bars to the track, so the list of lands for the items is collected after it. The
// character is placed by the first land, and the background by the character.
void LevelGenerator::Generate() {
  engine::FrameMark("level build");
  auto t0 = std::chrono::steady_clock::now();
  m_record = {};
  m_recordLands.clear();
  m_record.level = m_levelNumber;
  m_record.landTable = TableIndex(m_levelNumber, static_cast<int>(LevelGeneratorConfig::s_landWeightObjects.size()));
  m_record.itemTable = TableIndex(m_levelNumber, static_cast<int>(LevelGeneratorConfig::s_allItemTypeWeightObjects.size()));
  m_reportedMissing.clear();

  CreateLands();
  CreateEndArea();
  // Holds the track lands in order, leaving out any that are gone. An ice surface is not in
  // m_lands, so it is not in this list either; the land A below it is.
  std::vector<Land*> lands;
  lands.reserve(m_lands.size());
  for (auto& l : m_lands)
    if (Land* land = l.get()) lands.push_back(land);
  CreateItemsWithLands(lands);
  // The character is created first, as the argument; a null result is allowed and leaves the
  // background standing still.
  CreateBgBuild(CreatePlayer());

  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  m_record.buildMs = ms;
  m_record.maxDistance = m_levelMaxDistance;
  m_record.totalDistance = m_landsTotalDistance;
  Log::Info("生成关卡花费的时间：{0}ms", static_cast<long long>(ms));
}

// -- cloning helpers ----------------------------------------------------------------------------

Object* LevelGenerator::Clone(const TemplateRef& tmpl, const char* field, const Vector3& position,
                              const Quaternion& rotation) {
  if (!tmpl) {
    // Once per field and build: a missing template leaves every piece of its kind out.
    for (const char* f : m_reportedMissing)
      if (f == field) return nullptr;
    // Just the pointer is kept and later compared, so the field name must outlive the build, as
    // the string literals passed here do.
    m_reportedMissing.push_back(field);
    if (tmpl.name.empty()) {
      Log::Error("LevelGenerator: level {}: {} is not set; those pieces are left out", m_levelNumber, field);
    } else {
      Log::Error("LevelGenerator: level {}: the template \"{}\" of {} is missing; those pieces are left out",
                 m_levelNumber, tmpl.name, field);
    }
    return nullptr;
  }
  engine::InstantiateParams params;
  params.parent = m_levelTransform.get();
  params.position = &position;
  params.rotation = &rotation;
  // Clones start switched off; callers activate those needed at once, and the distance pass
  // handles registered lands and items.
  params.active = false;
  // With no parent to define the scene, the clone is put into this object's scene explicitly.
  if (!params.parent) params.scene = gameObject()->scene();
  return Object::Instantiate(*tmpl.get(), params);
}

// Clones a land and moves it so that its start marker, not its origin, lies on startPosition. The
// caller must still pass the result to OnPostProcessCreateLand, after any further shift.
Land* LevelGenerator::PlaceLand(const TemplateRef& tmpl, const char* field, LandType expected,
                                const Quaternion& rotation, const Vector3& startPosition) {
  Object* o = Clone(tmpl, field, startPosition, rotation);
  if (!o) return nullptr;
  Land* land = o->GetComponent<Land>();
  // Later steps use the markers without checking them, so a land lacking one is rejected here.
  if (!land || !land->start() || !land->end() || !land->trackPath()) {
    Log::Error("LevelGenerator: template \"{}\" ({}) has no Land with its start and end markers and its path; "
               "the land is left out",
               tmpl.name, field);
    Object::DestroyImmediate(o);
    return nullptr;
  }
  // A wrong kind is only reported. The land stays in the track, and later checks go by the kind it
  // declares.
  if (land->landType() != expected)
    Log::Warning("LevelGenerator: template \"{}\" is a land {} where a {} is expected", tmpl.name,
                 LandTypeName(land->landType()), LandTypeName(expected));
  // Taken after the rotation was applied, so it also fits turned lands. If the origin lies 5
  // beyond the start marker along z, a start at z 100 puts the origin at z 105.
  Vector3 offset = o->transform().position() - land->start()->position();
  o->transform().setPosition(startPosition + offset);
  // Lands of kind A made in the first step, a raised one included, are active straight away,
  // giving the character ground before the first distance pass.
  if (expected == LandType::A && m_createIndex == 0) o->SetActive(true);
  return land;
}

// Clones an item and registers it for switching by distance. T has to be an IActivatableObject,
// since that is what AddItem accepts. Unlike a land, the item is placed by its origin.
template <typename T>
T* LevelGenerator::CreateItem(const TemplateRef& tmpl, const char* field, const Quaternion& rotation,
                              const Vector3& position) {
  Object* o = Clone(tmpl, field, position, rotation);
  if (!o) return nullptr;
  T* item = o->GetComponent<T>();
  if (!item) {
    Log::Error("LevelGenerator: template \"{}\" ({}) has no {} component; the item is left out", tmpl.name, field,
               T::kTypeName);
    // Removed before registration, so the activer does not hear of the failed clone.
    Object::DestroyImmediate(o);
    return nullptr;
  }
  if (m_levelObjectsActiver) m_levelObjectsActiver->AddItem(item);
  return item;
}

// m_recordLands is filled in step with m_record.lands, so an index found here is valid in both; -1
// means the land was not recorded.
int LevelGenerator::LandRecordIndex(const Land* land) const {
  for (size_t i = 0; i < m_recordLands.size(); ++i)
    if (m_recordLands[i] == land) return static_cast<int>(i);
  return -1;
}

// -- land pass ----------------------------------------------------------------------------------

LevelGenerator::LandWeights LevelGenerator::GetWeightObjectsWithRemovedDisableTypes(
    std::span<const LandWeightObject> weightObjects, LandType disableTypes) {
  LandWeights out;
  out.reserve(weightObjects.size());
  // An entry is dropped when it shares a bit with the mask, and the rest keep their order for the
  // weighted draw. Mask 276, which is 256 + 16 + 4, removes ParallelBars, C_3 and C_1.
  for (const auto& w : weightObjects)
    if (!HasAny(w.type, disableTypes)) out.push_back(w);
  return out;
}

bool LevelGenerator::HasLandTypeAndWeightGreaterZeroWithLandWeightObjects(
    LandType landType, std::span<const LandWeightObject> landWeightObjects) {
  // A kind listed with weight 0 counts as absent from the level.
  for (const auto& w : landWeightObjects)
    if (w.type == landType && w.weight > 0) return true;
  return false;
}

// Prepares the level's weights and limits, then runs one step per land slot. A step can add
// several lands, so m_createIndex counts steps and not entries of m_lands.
void LevelGenerator::CreateLands() {
  auto table = LevelGeneratorConfig::GetLandWeightObjects(m_levelNumber);
  // Working copy of the level's table; CreateEndArea consults it again after this pass.
  m_landWeightObjects.assign(table.begin(), table.end());
  m_levelMaxDistance = LevelGeneratorConfig::GetMaxDistance(m_levelNumber);
  m_canMoveUpLandWeightObjects.clear();
  for (const auto& w : m_landWeightObjects)
    if (HasAny(w.type, static_cast<LandType>(LevelGeneratorConfig::CanMoveUpLandTypes)))
      m_canMoveUpLandWeightObjects.push_back(w);
  m_placeDensity = LevelGeneratorConfig::GetPlaceDensity(m_levelNumber);
  m_moveUpLandProbability = LevelGeneratorConfig::GeMoveUpLandProbability(m_levelNumber);
  // One mask per step. Step i writes the mask for step i + 1, and None forbids nothing.
  m_disableLandTypesList.assign(MaxLandCount, LandType::None);
  m_isLastCreate = false;

  for (int i = 0; i < MaxLandCount; ++i) {
    m_createIndex = i;
    if (i == 0) {
      // The first step makes no draw: the track opens with a land A at the fixed first position.
      CreateLandA(engine::Quat::identity(), m_landPositionFirst);
    } else {
      // Must be set before the land is created: it stops the creators from writing slot
      // m_createIndex + 1, which would lie beyond the end of the list in the last step.
      if (i >= MaxLandCount - 1) m_isLastCreate = true;
      LandWeights weights = GetWeightObjectsWithRemovedDisableTypes(m_landWeightObjects, m_disableLandTypesList[i]);
      LandType type = WeightObjectsUtil::GetLandTypeWithWeightList<LandType>(weights, LandType::A);
      Land* last = m_lands.empty() ? nullptr : m_lands.back().get();
      if (!last) {
        // The first land could not be made (its template is missing): start the track here.
        CreateLandWithType(type, engine::Quat::identity(), m_landPositionFirst);
      } else {
        // Position and rotation both come from the end marker, so a curve turns everything that
        // follows it.
        CreateLandWithType(type, last->end()->rotation(), last->end()->position());
      }
      // Tested after the land is in place, so the track may run past the limit by the length of
      // its last step. The flag also tells later code that the track is complete.
      if (m_landsTotalDistance >= m_levelMaxDistance) {
        m_isLastCreate = true;
        break;
      }
      // Gives up after three steps without a land; otherwise the loop would run through the
      // remaining slots for nothing.
      if (m_lands.empty() && i >= 2) {
        Log::Error("LevelGenerator: level {}: no land could be built; the track is empty", m_levelNumber);
        break;
      }
    }
    if (m_isLastCreate) break;
  }
  m_disableLandTypesList.clear();
  m_disableLandTypesList.shrink_to_fit();
}

// Maps one kind to its creator. A value that is not exactly one known kind, such as None or a
// mask, builds nothing and gives null.
Land* LevelGenerator::CreateLandWithType(LandType type, const Quaternion& rotation, const Vector3& startPosition) {
  switch (type) {
    case LandType::A: return CreateLandA(rotation, startPosition);
    case LandType::B: return CreateLandB(rotation, startPosition);
    case LandType::C_1: return CreateLandC_1(rotation, startPosition);
    case LandType::C_2: return CreateLandC_2(rotation, startPosition);
    case LandType::C_3: return CreateLandC_3(rotation, startPosition);
    case LandType::D: return CreateLandD(rotation, startPosition);
    case LandType::Ladder: return CreateLandLadder(rotation, startPosition);
    case LandType::Ice: return CreateLandIce(rotation, startPosition);
    case LandType::ParallelBars: return CreateParallelBars(rotation, startPosition);
    case LandType::SlideWay: return CreateSlideWay(rotation, startPosition);
    case LandType::SpringBed: return CreateSpringBed(rotation, startPosition);
    default: return nullptr;
  }
}

// Enters a placed land into the track, the distance switching and the build record. The land must
// be in its final position, because the distance and the recorded markers are read here.
void LevelGenerator::OnPostProcessCreateLand(Land* land, bool isAddToLands) {
  if (!land) return;
  if (isAddToLands) {
    Land* last = m_lands.empty() ? nullptr : m_lands.back().get();
    if (last) {
      // Measured from the previous end to the new end, so gaps between lands count too: with an
      // end at z 40, a gap of 3 and a land 20 long, 23 is added.
      m_landsTotalDistance += GroundDistance(last->end()->position(), land->end()->position());
    } else {
      m_landsTotalDistance += GroundDistance(land->start()->position(), land->end()->position());
    }
    if (land->landType() == LandType::ParallelBars && last && last->landType() == LandType::C_2)
      Log::Warning("上一块是双弯曲地形块，当前块不应该出现双杠");
    // Appended after the distance was worked out, since until then the last entry has to be the
    // previous land.
    m_lands.emplace_back(land);
  }
  // Lands kept out of the track are registered as well, or they would stay switched off.
  if (m_levelObjectsActiver) m_levelObjectsActiver->AddLand(land);

  LevelBuildRecord::LandEntry e;
  e.index = static_cast<int>(m_record.lands.size());
  e.kind = land->landType();
  e.inTrack = isAddToLands;
  e.start = land->start()->position();
  e.end = land->end()->position();
  e.yaw = land->transform()->eulerAngles().y;
  m_record.lands.push_back(e);
  m_recordLands.push_back(land);
}

// Places the land and then may raise another one at its end. The raised land goes through the same
// creators and can raise the next, so steps may stack until a draw fails or the distance limit is
// reached.
Land* LevelGenerator::CreateLandA(const Quaternion& rotation, const Vector3& startPosition) {
  Land* land = PlaceLand(m_landATemplate, "m_landATemplate", LandType::A, rotation, startPosition);
  if (!land) return nullptr;
  OnPostProcessCreateLand(land, true);
  // The limit is tested first, so a finished track makes no further draw. The spring stands at the
  // end of this lower land, where the character has to get up to the raised one.
  if (m_landsTotalDistance < m_levelMaxDistance && CheckAndCreateMoveUpLand(land->end()->rotation(), land->end()->position()))
    CreateSpringLongOrShort(land->end()->rotation(), land->end()->position());
  return land;
}

Land* LevelGenerator::CreateLandB(const Quaternion& rotation, const Vector3& startPosition) {
  Land* land = PlaceLand(m_landBTemplate, "m_landBTemplate", LandType::B, rotation, startPosition);
  if (!land) return nullptr;
  OnPostProcessCreateLand(land, true);
  // The same chance of a raised land as after A, tested once this land's own length has been
  // counted.
  if (m_landsTotalDistance < m_levelMaxDistance && CheckAndCreateMoveUpLand(land->end()->rotation(), land->end()->position()))
    CreateSpringLongOrShort(land->end()->rotation(), land->end()->position());
  return land;
}

Land* LevelGenerator::CreateLandD(const Quaternion& rotation, const Vector3& startPosition) {
  Land* land = PlaceLand(m_landDTemplate, "m_landDTemplate", LandType::D, rotation, startPosition);
  if (!land) return nullptr;
  OnPostProcessCreateLand(land, true);
  // D shares the raised-land step with A and B, the three kinds in CanMoveUpLandTypes.
  if (m_landsTotalDistance < m_levelMaxDistance && CheckAndCreateMoveUpLand(land->end()->rotation(), land->end()->position()))
    CreateSpringLongOrShort(land->end()->rotation(), land->end()->position());
  return land;
}

Land* LevelGenerator::CreateLandC_1(const Quaternion& rotation, const Vector3& startPosition) {
  Land* land = PlaceLand(m_landC_1Template, "m_landC_1Template", LandType::C_1, rotation, startPosition);
  if (!land) return nullptr;
  OnPostProcessCreateLand(land, true);
  // 904 is 8 + 128 + 256 + 512: no C_2, Ice, ParallelBars or SlideWay in the next step.
  if (!m_isLastCreate) m_disableLandTypesList[m_createIndex + 1] = static_cast<LandType>(904);
  return land;
}

Land* LevelGenerator::CreateLandC_2(const Quaternion& rotation, const Vector3& startPosition) {
  Land* land = PlaceLand(m_landC_2Template, "m_landC_2Template", LandType::C_2, rotation, startPosition);
  if (!land) return nullptr;
  OnPostProcessCreateLand(land, true);
  // 276 is 4 + 16 + 256: no C_1, C_3 or ParallelBars after this one, which keeps the warning in
  // OnPostProcessCreateLand from arising in the normal draw.
  if (!m_isLastCreate) m_disableLandTypesList[m_createIndex + 1] = static_cast<LandType>(276);
  return land;
}

Land* LevelGenerator::CreateLandC_3(const Quaternion& rotation, const Vector3& startPosition) {
  Land* land = PlaceLand(m_landC_3Template, "m_landC_3Template", LandType::C_3, rotation, startPosition);
  if (!land) return nullptr;
  OnPostProcessCreateLand(land, true);
  // 392 is 8 + 128 + 256: no C_2, Ice or ParallelBars next.
  if (!m_isLastCreate) m_disableLandTypesList[m_createIndex + 1] = static_cast<LandType>(392);
  return land;
}

Land* LevelGenerator::CreateLandLadder(const Quaternion& rotation, const Vector3& startPosition) {
  Land* land = PlaceLand(m_landLadderTemplate, "m_landLadderTemplate", LandType::Ladder, rotation, startPosition);
  if (!land) return nullptr;
  OnPostProcessCreateLand(land, true);
  // 220 is 4 + 8 + 16 + 64 + 128: none of the three C kinds, no second Ladder and no Ice next.
  if (!m_isLastCreate) m_disableLandTypesList[m_createIndex + 1] = static_cast<LandType>(220);
  return land;
}

Land* LevelGenerator::CreateLandIce(const Quaternion& rotation, const Vector3& startPosition) {
  Land* land = PlaceLand(m_landIceTemplate, "m_landIceTemplate", LandType::Ice, rotation, startPosition);
  if (!land) return nullptr;
  // The ice stays outside m_lands, so its length is not counted and the last entry is still the
  // land before it, where the spring is placed.
  OnPostProcessCreateLand(land, false);
  if (Land* before = m_lands.empty() ? nullptr : m_lands.back().get())
    CreateSpringLong(before->end()->rotation(), before->end()->position());
  // The track goes on along a land A set LandIceMoveDownHeight below the start of the ice. That
  // land is what the next step attaches to, although the ice is what gets returned.
  CreateLandA(rotation, land->start()->position() + Vector3(0, -LandIceMoveDownHeight, 0));
  return land;
}

// Builds a row of bars, each a track land of its own, and usually a land A to come down on.
// Returns the last bar, or null when none could be made.
Land* LevelGenerator::CreateParallelBars(const Quaternion& rotation, const Vector3& startPosition) {
  int count = Random::Range(2, 4);
  // Turned into the track's direction: each bar after the first starts 3.02 further on and 1.32
  // lower than the end of the previous one.
  Vector3 gap = rotation * Vector3(0, -1.32f, 3.02f);
  const TemplateRef& tmpl = m_isLastCreate ? m_parallelBarsTemplate : m_parallelBars2Template;
  const char* field = m_isLastCreate ? "m_parallelBarsTemplate" : "m_parallelBars2Template";
  // Applied once, to the first bar; the others start from the end of a bar that already carries
  // this offset.
  Vector3 start = startPosition + Vector3(0, ParallelBarsLandOffsetY, 0);
  Land* lastBar = nullptr;
  for (int i = 0; i < count; ++i) {
    Land* bar = PlaceLand(tmpl, field, LandType::ParallelBars, rotation, start);
    if (!bar) break;
    // Shifted before the bar is registered, so that the gap counts toward the distance and the end
    // read below is final.
    if (i > 0) bar->transform()->setPosition(bar->transform()->position() + gap);
    OnPostProcessCreateLand(bar, true);
    start = bar->end()->position();
    lastBar = bar;
  }
  // When the track ends with these bars no land A follows, and CreateEndArea applies the same
  // m_endParallelBarsOffset to the end area instead.
  if (!m_isLastCreate && m_landsTotalDistance < m_levelMaxDistance && !m_lands.empty()) {
    Land* last = m_lands.back().get();
    CreateLandA(rotation, last->end()->position() + rotation * m_endParallelBarsOffset);
  }
  return lastBar;
}

Land* LevelGenerator::CreateSlideWay(const Quaternion& rotation, const Vector3& startPosition) {
  Land* land = PlaceLand(m_slideWayTemplate, "m_slideWayTemplate", LandType::SlideWay, rotation, startPosition);
  if (!land) return nullptr;
  OnPostProcessCreateLand(land, true);
  if (!m_isLastCreate) {
    // 2012 covers every kind except A (1), B (2) and D (32), so a slide is followed by one of
    // those three.
    m_disableLandTypesList[m_createIndex + 1] = static_cast<LandType>(2012);
  } else if (m_landsTotalDistance < m_levelMaxDistance) {
    CreateLandA(land->end()->rotation(), land->end()->position());
  }
  return land;
}

Land* LevelGenerator::CreateSpringBed(const Quaternion& rotation, const Vector3& startPosition) {
  Land* land = PlaceLand(m_springBedTemplate, "m_springBedTemplate", LandType::SpringBed, rotation, startPosition);
  if (!land) return nullptr;
  // Moved before Regenerate and before registration, because the row is built from this bed's
  // position and the distance from its markers.
  land->transform()->setPosition(land->transform()->position() + Vector3(0, 0.83f, 0.14f));
  OnPostProcessCreateLand(land, true);
  Land* lastBed = land;
  if (auto* bed = dynamic_cast<SpringBed*>(land)) {
    for (SpringBed* extra : bed->Regenerate()) {
      extra->gameObject()->SetActive(false);
      // Each extra bed becomes a track land, so the next step attaches to the last bed of the row
      // and not to the first.
      OnPostProcessCreateLand(extra, true);
      lastBed = extra;
    }
  } else {
    Log::Warning("LevelGenerator: template \"{}\" has no SpringBed; no row of beds", m_springBedTemplate.name);
  }
  if (!m_isLastCreate) {
    // 1984 is 64 + 128 + 256 + 512 + 1024: no Ladder, Ice, ParallelBars, SlideWay or second
    // SpringBed; A, B, D and the C kinds remain.
    m_disableLandTypesList[m_createIndex + 1] = static_cast<LandType>(1984);
  } else if (m_landsTotalDistance < m_levelMaxDistance) {
    CreateLandA(lastBed->end()->rotation(), lastBed->end()->position());
  }
  return land;
}

bool LevelGenerator::CheckAndCreateMoveUpLand(const Quaternion& rotation, const Vector3& startPosition) {
  // With a probability of 0.3, a draw of 0.2 raises a land and a draw of 0.5 does not.
  if (Random::value() > m_moveUpLandProbability) return false;
  // Drawn from the subset prepared in CreateLands, which holds A, B and D with this level's
  // weights. None of these writes a mask for the next step, so nesting them leaves the list alone.
  LandType type = WeightObjectsUtil::GetLandTypeWithWeightList<LandType>(m_canMoveUpLandWeightObjects, LandType::A);
  CreateLandWithType(type, rotation, startPosition + Vector3(0, MoveUpLandHeight, 0));
  return true;
}

Spring* LevelGenerator::CreateSpringLongOrShort(const Quaternion& rotation, const Vector3& position) {
  // Even chances; a draw of exactly 0.5 gives the short spring.
  return Random::value() <= 0.5f ? CreateSpringShort(rotation, position) : CreateSpringLong(rotation, position);
}

// The offset is turned with the land: 2.2 above the given point and 1.45 back along the track, so
// just before the land's end. The true in the record marks a long spring.
Spring* LevelGenerator::CreateSpringLong(const Quaternion& rotation, const Vector3& position) {
  Spring* s = CreateItem<Spring>(m_springLongTemplate, "m_springLongTemplate", rotation,
                                 position + rotation * Vector3(0, 2.2f, -1.45f));
  if (s) m_record.springs.push_back({true, s->transform()->position()});
  return s;
}

Spring* LevelGenerator::CreateSpringShort(const Quaternion& rotation, const Vector3& position) {
  // Picks the side by chance; the spring shifts along the land's own x axis, so the choice also
  // holds on turned tracks.
  float side = RandomUtil::sign();
  Spring* s = CreateItem<Spring>(m_springShortTemplate, "m_springShortTemplate", rotation,
                                 position + rotation * Vector3(side, 2.2f, -1.45f));
  if (s) m_record.springs.push_back({false, s->transform()->position()});
  return s;
}

// -- end area, character, background ------------------------------------------------------------

void LevelGenerator::CreateEndArea() {
  Land* last = m_lands.empty() ? nullptr : m_lands.back().get();
  Vector3 p = m_landPositionFirst;
  Quaternion r = engine::Quat::identity();
  if (last) {
    p = last->end()->position();
    r = last->end()->rotation();
    // Bars end in the air, so the end area is moved on by the landing offset. After other kinds, a
    // row of bars may be added if the last land permits it and the level's table gives bars a
    // weight above 0; the random draw comes last and is made just when both hold.
    if (last->landType() == LandType::ParallelBars) {
      p += r * m_endParallelBarsOffset;
    } else if (!HasAny(last->landType(), static_cast<LandType>(LevelGeneratorConfig::NextDisableParallelBarsLandTypes)) &&
               HasLandTypeAndWeightGreaterZeroWithLandWeightObjects(LandType::ParallelBars, m_landWeightObjects) &&
               Random::value() > 0.5f) {
      // The land pass has set m_isLastCreate by now, so this uses the closing template and adds no
      // land A behind the bars.
      CreateParallelBars(r, p);
      Land* bar = m_lands.back().get();
      p = bar->end()->position();
      r = bar->end()->rotation();
      p += r * m_endParallelBarsOffset;
    }
  }
  Object* o = Clone(m_endAreaTemplate, "m_endAreaTemplate", p, r);
  if (!o) return;
  o->setName("EndArea");
  // The blocks are made in EndArea::Awake, so the object is switched on before they are read for
  // the record.
  o->SetActive(true);
  m_record.hasEndArea = true;
  m_record.endAreaPosition = p;
  if (auto* endArea = o->GetComponent<EndArea>()) {
    for (auto& b : endArea->endAreaBlocks())
      if (EndAreaBlock* block = b.get())
        m_record.blocks.push_back({block->multiplier(), block->length(), static_cast<int>(block->chairs().size())});
  } else {
    Log::Error("LevelGenerator: template \"{}\" has no EndArea", m_endAreaTemplate.name);
  }
}

Player* LevelGenerator::CreatePlayer() {
  Land* first = m_lands.empty() ? nullptr : m_lands.front().get();
  // Measured from the first land's origin and turned with it: 2.09 up and 7.18 back. For an
  // unturned land at (0, 0, 0) that is (0, 2.09, -7.18).
  Vector3 pos = first ? first->transform()->position() + first->transform()->rotation() * Vector3(0, 2.09f, -7.18f)
                      : m_landPositionFirst + Vector3(0, 2.09f, -7.18f);
  Object* o = Clone(m_playerTemplate, "m_playerTemplate", pos, engine::Quat::identity());
  if (!o) return nullptr;
  // Chair and EndArea look the character up as "Level/Player", so this name is part of the
  // contract.
  o->setName("Player");
  o->SetActive(true);
  m_record.hasPlayer = true;
  m_record.playerPosition = o->transform().position();
  Player* player = o->GetComponent<Player>();
  if (!player) Log::Error("LevelGenerator: template \"{}\" has no Player", m_playerTemplate.name);
  return player;
}

void LevelGenerator::CreateBgBuild(Player* player) {
  Vector3 pos = player ? player->transform()->position() : m_landPositionFirst;
  Object* o = Clone(m_bgBuildTemplate, "m_bgBuildTemplate", pos, engine::Quat::identity());
  if (!o) return;
  o->setName("BgBuild");
  o->SetActive(true);
  // From here on the background follows the character by itself in its fixed update.
  if (auto* bg = o->GetComponent<BgBuild>()) bg->player = player;
}

}  // namespace game
