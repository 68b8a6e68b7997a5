/*
 * Keeps the level difficulty settings as fixed weight tables and picks one row of them for a given
 * level. The integer grids are joined with their kind lists once, at static initialisation, into
 * tables of kind and weight pairs. A lookup turns the level number into a row index, clamps it to
 * the table and hands out a read-only span over static data. The item generator then narrows such
 * a row with a mask of allowed kinds before drawing from it. The remaining functions return simple
 * values per level or per land kind.
 */
#include "game/generation/level_generator_config.h"

#include <algorithm>

#include "engine/core/log.h"

namespace {

// Column order of kItemWeights: the entry at position k names the kind that column k weighs.
// Reordering one without the other silently gives weights to the wrong kinds.
constexpr ItemType kItemOrder[LevelGeneratorConfig::ItemKindCount] = {
    ItemType::ItemWoman, ItemType::Rose,   ItemType::ItemFood,    ItemType::Box,
    ItemType::Hurdle,    ItemType::Man,    ItemType::Roller,      ItemType::Knife,
    ItemType::BoxingGlove, ItemType::PendulumHammer, ItemType::Gear, ItemType::RotateStick,
    ItemType::Key,       ItemType::ItemSkate, ItemType::ItemBall, ItemType::ItemShield};

constexpr LandType kLandOrder[LevelGeneratorConfig::LandKindCount] = {
    LandType::A,   LandType::B,      LandType::C_1, LandType::C_2,          LandType::C_3,     LandType::D,
    LandType::Ladder, LandType::Ice, LandType::ParallelBars, LandType::SlideWay, LandType::SpringBed};

// One row per table, one column per kind in stored order.
constexpr int32_t kItemWeights[11][LevelGeneratorConfig::ItemKindCount] = {
    {100, 50, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {100, 50, 50, 60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {100, 50, 50, 10, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {100, 50, 50, 10, 10, 0, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {100, 50, 50, 5, 5, 0, 20, 30, 0, 0, 0, 0, 0, 0, 0, 0},
    {100, 50, 50, 10, 10, 0, 5, 20, 30, 0, 0, 0, 0, 0, 0, 0},
    {100, 50, 50, 10, 10, 0, 5, 5, 15, 25, 0, 0, 0, 0, 0, 0},
    {100, 50, 50, 10, 10, 0, 10, 10, 10, 20, 30, 0, 0, 0, 0, 0},
    {100, 50, 50, 10, 10, 0, 5, 1, 5, 1, 20, 30, 0, 0, 0, 0},
    {100, 50, 50, 10, 10, 0, 5, 1, 5, 1, 10, 10, 25, 0, 0, 0},
    {100, 50, 50, 40, 40, 15, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
};

// The last row is the only one that gives B a weight, and the clamp in GetLevelStepIndex keeps all
// later levels on that row.
constexpr int32_t kLandWeights[18][LevelGeneratorConfig::LandKindCount] = {
    {100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {100, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0},  // 1 to 8: eight identical tables
    {100, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0},
    {100, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0},
    {100, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0},
    {100, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0},
    {100, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0},
    {100, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0},
    {100, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0},
    {100, 0, 0, 0, 0, 100, 0, 0, 100, 0, 0},
    {100, 0, 100, 0, 0, 100, 0, 0, 100, 0, 0},
    {100, 0, 100, 100, 0, 100, 0, 0, 100, 0, 0},
    {100, 0, 100, 100, 100, 100, 0, 0, 100, 0, 0},
    {100, 0, 100, 100, 100, 100, 100, 0, 100, 0, 0},
    {100, 0, 100, 100, 100, 100, 100, 100, 100, 0, 0},
    {100, 0, 100, 100, 100, 100, 100, 100, 100, 100, 0},
    {100, 0, 100, 100, 100, 100, 100, 100, 100, 100, 100},
    {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100},
};

// N and K are deduced from the arrays, so a weight grid and an order list of different widths fail
// to compile.
template <typename Table, typename Kind, size_t N, size_t K>
std::array<Table, N> BuildTables(const int32_t (&weights)[N][K], const Kind (&order)[K]) {
  std::array<Table, N> tables{};
  for (size_t i = 0; i < N; ++i)
    for (size_t k = 0; k < K; ++k) tables[i][k] = {order[k], weights[i][k]};
  return tables;
}

}  // namespace

const std::array<LevelGeneratorConfig::ItemTable, 11> LevelGeneratorConfig::s_allItemTypeWeightObjects =
    BuildTables<LevelGeneratorConfig::ItemTable>(kItemWeights, kItemOrder);
const std::array<LevelGeneratorConfig::LandTable, 18> LevelGeneratorConfig::s_landWeightObjects =
    BuildTables<LevelGeneratorConfig::LandTable>(kLandWeights, kLandOrder);

int32_t LevelGeneratorConfig::GetLevelStepIndex(int32_t levelNumber, int32_t length, std::string_view methodName) {
  // Up to StartMultipleLevelNumber (S) each level has its own row, level 1 taking row 0; after
  // that a row lasts MultipleCount levels. The halves join without a gap: level S gives S - 1, and
  // level S + 1 gives 0 / MultipleCount + S = S.
  int32_t step = levelNumber <= StartMultipleLevelNumber
                     ? levelNumber - 1
                     : (levelNumber - StartMultipleLevelNumber - 1) / MultipleCount + StartMultipleLevelNumber;
  // Level 0 or below falls to row 0 and high levels stay on the last row. The inner max keeps the
  // upper bound at 0 for an empty table, since clamp needs low <= high.
  step = std::clamp(step, 0, std::max(length - 1, 0));
  engine::Log::Info("{0} 第 {1} 关，到达最后一个索引", methodName, length * 2 - 3);
  return step;
}

std::span<const LandWeightObject> LevelGeneratorConfig::GetLandWeightObjects(int32_t levelNumber) {
  int32_t index = GetLevelStepIndex(levelNumber, static_cast<int32_t>(s_landWeightObjects.size()), "GetLandWeightObjects");
  engine::Log::Info("{0} 使用索引：{1}", "GetLandWeightObjects", index);
  return s_landWeightObjects[index];
}

std::span<const ItemWeightObject> LevelGeneratorConfig::GetAllItemTypeWeightObjects(int32_t levelNumber) {
  int32_t index = GetLevelStepIndex(levelNumber, static_cast<int32_t>(s_allItemTypeWeightObjects.size()),
                                    "GetAllItemTypeWeightObjects");
  engine::Log::Info("{0} 使用索引：{1}", "GetAllItemTypeWeightObjects", index);
  return s_allItemTypeWeightObjects[index];
}

int32_t LevelGeneratorConfig::GetTutoriaLevelNumber() {
  // The longer table decides: max(11, 18) = 18 gives 18 * 2 - 3 = 33, so GetMaxDistance returns 15
  // up to level 33 and 40 from level 34.
  int32_t count = static_cast<int32_t>(std::max(s_allItemTypeWeightObjects.size(), s_landWeightObjects.size()));
  return count * 2 - 3;
}

float LevelGeneratorConfig::GetMaxDistance(int32_t levelNumber) { return levelNumber > GetTutoriaLevelNumber() ? 40.0f : 15.0f; }

float LevelGeneratorConfig::GetPlaceDensity(int32_t) { return 1.0f; }

float LevelGeneratorConfig::GeMoveUpLandProbability(int32_t) { return 0.5f; }

ItemType LevelGeneratorConfig::GetLandAllowItemTypes(LandType landType) {
  switch (landType) {
    case LandType::B: return static_cast<ItemType>(-63545);
    case LandType::C_1:
    case LandType::C_2:
    case LandType::C_3: return static_cast<ItemType>(-64573);
    case LandType::Ladder: return static_cast<ItemType>(-37913);
    // A zero mask shares no bit with any kind, in line with the item pass, which places nothing on
    // Ice or SpringBed.
    case LandType::Ice: return static_cast<ItemType>(0);
    case LandType::ParallelBars: return static_cast<ItemType>(-261440);
    case LandType::SlideWay: return static_cast<ItemType>(-261439);
    case LandType::SpringBed: return static_cast<ItemType>(0);
    default: return ItemType::All;  // A, D, None and any other value
  }
}

std::vector<ItemWeightObject> LevelGeneratorConfig::GetAllowItemTypesWeightObjects(
    std::span<const ItemWeightObject> allItemTypeWeightObjects, ItemType allowItemTypes, int32_t) {
  std::vector<ItemWeightObject> result;
  // Weights are copied unchanged and in table order, zeros included, so their sum shrinks with the
  // mask. The result can be empty, which is why the draws pass a fallback kind.
  for (const auto& w : allItemTypeWeightObjects)
    if (HasAny(w.type, allowItemTypes)) result.push_back(w);
  return result;
}
