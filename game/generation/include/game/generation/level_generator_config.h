// LevelGeneratorConfig: the design of the level curve, read-only after start.
//
// Which land kinds and item kinds may appear at a level number (weight tables), how far a level
// runs, and which item kinds each land kind accepts. Both table families map a level number to a
// table index by one rule (GetLevelStepIndex): levels 1, 2, 3 have their own step, later steps
// last two levels each, clamped to the last table (item table 10 from level 18 on, land table 17
// from level 32 on). The pairs of each table keep their stored order: the weighted draw walks them
// in that order.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "framework/util/weight_objects_util.h"
#include "game/generation/types.h"

using ItemWeightObject = framework::WeightObject<ItemType>;
using LandWeightObject = framework::WeightObject<LandType>;

class LevelGeneratorConfig {
 public:
  static constexpr int32_t ItemKindCount = 16;
  static constexpr int32_t LandKindCount = 11;
  using ItemTable = std::array<ItemWeightObject, ItemKindCount>;
  using LandTable = std::array<LandWeightObject, LandKindCount>;

  // LandType masks.
  static constexpr int32_t CanMoveUpLandTypes = 35;                  // A, B, D
  static constexpr int32_t IgnoreFirstItemPrevLandTypes = 1800;      // C_2, ParallelBars, SlideWay, SpringBed
  static constexpr int32_t NextDisableParallelBarsLandTypes = 1948;  // C_1, C_2, C_3, Ice, ParallelBars, SlideWay, SpringBed
  static constexpr int32_t StartMultipleLevelNumber = 3;
  static constexpr int32_t MultipleCount = 2;

  // 11 item tables of 16 pairs; 18 land tables of 11 pairs.
  static const std::array<ItemTable, 11> s_allItemTypeWeightObjects;
  static const std::array<LandTable, 18> s_landWeightObjects;

  // The table index of a level number for a family of `length` tables; logs
  // "{methodName} 第 {length*2-3} 关，到达最后一个索引".
  static int32_t GetLevelStepIndex(int32_t levelNumber, int32_t length, std::string_view methodName);
  // The stored tables themselves (read-only).
  static std::span<const LandWeightObject> GetLandWeightObjects(int32_t levelNumber);
  static std::span<const ItemWeightObject> GetAllItemTypeWeightObjects(int32_t levelNumber);
  static int32_t GetTutoriaLevelNumber();  // 33
  static float GetMaxDistance(int32_t levelNumber);
  static float GetPlaceDensity(int32_t levelNumber);
  static float GeMoveUpLandProbability(int32_t levelNumber);
  static ItemType GetLandAllowItemTypes(LandType landType);
  // The pairs that share a bit with `allowItemTypes`, in stored order; `levelNumber` is unused.
  static std::vector<ItemWeightObject> GetAllowItemTypesWeightObjects(std::span<const ItemWeightObject> allItemTypeWeightObjects,
                                                                      ItemType allowItemTypes, int32_t levelNumber);
};
