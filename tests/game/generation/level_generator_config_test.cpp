/*
 * Pins the numbers that level building draws from: which weight table a level uses, what each
 * table holds, which items a land lets in, and how content names are read as kinds. The tests
 * follow the path of a draw in pieces: a level number becomes a table index, the table may be
 * filtered by a land's mask, and a kind is then picked by weight. They work on static tables and
 * functions without building a world. What they share is the static tables, which are only read,
 * and the engine's log and random generator, so the listener is removed and the generator seeded
 * within the test that uses it.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/reflect.h"
#include "game/generation/level_generator_config.h"
#include "engine/core/json.h"

namespace {

using LGC = LevelGeneratorConfig;

// Finds the table by address, not by content. This works only while the getter returns a view of
// the stored table; a copy would have its own address and give -1.
int ItemIndexOf(int level) {
  auto t = LGC::GetAllItemTypeWeightObjects(level);
  for (size_t i = 0; i < LGC::s_allItemTypeWeightObjects.size(); ++i)
    if (t.data() == LGC::s_allItemTypeWeightObjects[i].data()) return static_cast<int>(i);
  return -1;
}
// The same search by address among the land tables, which are more numerous: 18 against 11 for
// items.
int LandIndexOf(int level) {
  auto t = LGC::GetLandWeightObjects(level);
  for (size_t i = 0; i < LGC::s_landWeightObjects.size(); ++i)
    if (t.data() == LGC::s_landWeightObjects[i].data()) return static_cast<int>(i);
  return -1;
}

// Levels 1 to 3 use index level - 1; from 4 on two levels share a step, which is level / 2 + 1 in
// whole numbers: 16 and 17 give 9, 31 gives 16. Lower levels are held at 0 and higher ones at the
// last table of the family, so item and land indices agree up to 10 and only the land index goes
// on.
TEST(LevelGeneratorConfig, LevelNumberToTableIndex) {
  struct Case {
    int level, itemIndex, landIndex;
    const char* why;
  } cases[] = {
      {-5, 0, 0, "negative levels use the first table"},
      {0, 0, 0, "level 0 uses the first table"},
      {1, 0, 0, "first level"},
      {2, 1, 1, "levels up to 3 have their own step"},
      {3, 2, 2, "last level with its own step"},
      {4, 3, 3, "4 and 5 share step 3"},
      {5, 3, 3, "4 and 5 share step 3"},
      {6, 4, 4, "next two-level step"},
      {16, 9, 9, "16 and 17 share step 9"},
      {17, 9, 9, "last level before the last item table"},
      {18, 10, 10, "item tables end at index 10"},
      {31, 10, 16, "land step 16 covers 30 and 31"},
      {32, 10, 17, "land tables end at index 17"},
      {33, 10, 17, "clamped"},
      {34, 10, 17, "clamped"},
      {100000, 10, 17, "far levels stay on the last tables"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ItemIndexOf(c.level), c.itemIndex) << "level " << c.level << ": " << c.why;
    EXPECT_EQ(LandIndexOf(c.level), c.landIndex) << "level " << c.level << ": " << c.why;
  }
  // Level 7 would be step 4, but a family of one table has only index 0.
  EXPECT_EQ(LGC::GetLevelStepIndex(7, 1, "x"), 0) << "a family of one table";
}

// Compares the exact lines and their order. The first line of each pair names the last level of
// the family's final step, whatever level was asked for: land index 17 covers 32 and 33, item
// index 10 covers 18 and 19. The second line gives the index really used, 3 for level 5 and 10 for
// level 40.
TEST(LevelGeneratorConfig, IndexLookupsWriteTheirLogLines) {
  std::vector<std::string> lines;
  int id = engine::Log::AddListener([&](const std::string& m, const std::string&, engine::LogType) { lines.push_back(m); });
  LGC::GetLandWeightObjects(5);
  LGC::GetAllItemTypeWeightObjects(40);
  // The listener writes into the local vector, so it has to go before the vector does.
  engine::Log::RemoveListener(id);
  EXPECT_EQ(lines, (std::vector<std::string>{"GetLandWeightObjects 第 33 关，到达最后一个索引",
                                             "GetLandWeightObjects 使用索引：3",
                                             "GetAllItemTypeWeightObjects 第 19 关，到达最后一个索引",
                                             "GetAllItemTypeWeightObjects 使用索引：10"}));
}

// Position k means the same kind in every table, and a kind that is not in play yet keeps its
// place without a weight. The spot values at the end rely on this when they index by table and
// position.
TEST(LevelGeneratorConfig, TablesKeepKindOrderAndRamp) {
  const std::vector<ItemType> itemOrder{ItemType::ItemWoman, ItemType::Rose, ItemType::ItemFood, ItemType::Box,
                                        ItemType::Hurdle, ItemType::Man, ItemType::Roller, ItemType::Knife,
                                        ItemType::BoxingGlove, ItemType::PendulumHammer, ItemType::Gear,
                                        ItemType::RotateStick, ItemType::Key, ItemType::ItemSkate, ItemType::ItemBall,
                                        ItemType::ItemShield};
  const std::vector<LandType> landOrder{LandType::A, LandType::B, LandType::C_1, LandType::C_2,
                                        LandType::C_3, LandType::D, LandType::Ladder, LandType::Ice,
                                        LandType::ParallelBars, LandType::SlideWay, LandType::SpringBed};
  for (auto& t : LGC::s_allItemTypeWeightObjects)
    for (size_t k = 0; k < t.size(); ++k) EXPECT_EQ(t[k].type, itemOrder[k]);
  for (auto& t : LGC::s_landWeightObjects)
    for (size_t k = 0; k < t.size(); ++k) EXPECT_EQ(t[k].type, landOrder[k]);

  // How many kinds carry a weight in each table: the ramp brings in one kind after another.
  const int itemKinds[11] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16};
  // Land tables 1 to 8 stay at two kinds; from index 9, first used at level 16, each table adds
  // one until the last has all 11. The item tables add one at a time too, but jump from 12 to 16
  // at the end.
  const int landKinds[18] = {1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  // Generic because item and land tables have different entry types. The comparison adds 1 for a
  // kind with a weight and 0 otherwise.
  auto weighted = [](auto& table) {
    int n = 0;
    for (auto& w : table) n += w.weight > 0;
    return n;
  };
  for (int i = 0; i < 11; ++i) EXPECT_EQ(weighted(LGC::s_allItemTypeWeightObjects[i]), itemKinds[i]) << "item table " << i;
  for (int i = 0; i < 18; ++i) EXPECT_EQ(weighted(LGC::s_landWeightObjects[i]), landKinds[i]) << "land table " << i;

  // Spot values where a transcription slip would hide.
  EXPECT_EQ(LGC::s_allItemTypeWeightObjects[1][3].weight, 60);   // Box at index 1
  EXPECT_EQ(LGC::s_allItemTypeWeightObjects[8][7].weight, 1);    // Knife at index 8
  EXPECT_EQ(LGC::s_allItemTypeWeightObjects[9][12].weight, 25);  // Key at index 9
  EXPECT_EQ(LGC::s_allItemTypeWeightObjects[10][5].weight, 15);  // Man at index 10
  EXPECT_EQ(LGC::s_allItemTypeWeightObjects[10][3].weight, 40);  // Box at index 10
  EXPECT_EQ(LGC::s_landWeightObjects[17][1].weight, 100);        // B only in the last land table
}

// Checks each mask twice, as a number and kind by kind, so a wrong bit is reported with its name.
// The masks are negative because the bits above the listed kinds stay set: -261440 is -262144 +
// 704, and 704 is 512 + 128 + 64, the three kinds allowed on the bars. The slide way's mask is one
// more, and 1 is ItemWoman.
TEST(LevelGeneratorConfig, LandMasksMatchTheirKindLists) {
  using I = ItemType;
  // A kind missing from this list is not checked against any land, so a new ItemType has to be
  // added here too.
  const std::vector<I> every{I::ItemWoman, I::Man, I::Door, I::Key, I::RotateStick, I::PendulumHammer,
                             I::Rose, I::ItemFood, I::ItemShield, I::TreasureChestKey, I::Box, I::Hurdle,
                             I::Roller, I::Knife, I::BoxingGlove, I::Gear, I::ItemSkate, I::ItemBall};
  auto allBut = [&](std::vector<I> excluded) {
    std::vector<I> r;
    for (I k : every)
      if (std::find(excluded.begin(), excluded.end(), k) == excluded.end()) r.push_back(k);
    return r;
  };
  // Ice and SpringBed have mask 0 and let nothing in. None and the cast number 4096 get the full
  // mask, as A and D do.
  struct Case {
    LandType land;
    int32_t mask;
    std::vector<I> allowed;
  } cases[] = {
      {LandType::A, -1, every},
      {LandType::D, -1, every},
      {LandType::None, -1, every},
      {static_cast<LandType>(4096), -1, every},
      {LandType::B, -63545, allBut({I::Key, I::RotateStick, I::PendulumHammer, I::Hurdle, I::Roller, I::Knife, I::BoxingGlove, I::Gear})},
      {LandType::C_1, -64573, {I::ItemWoman, I::Man, I::Rose, I::ItemFood, I::ItemShield, I::TreasureChestKey, I::ItemSkate, I::ItemBall}},
      {LandType::C_2, -64573, {I::ItemWoman, I::Man, I::Rose, I::ItemFood, I::ItemShield, I::TreasureChestKey, I::ItemSkate, I::ItemBall}},
      {LandType::C_3, -64573, {I::ItemWoman, I::Man, I::Rose, I::ItemFood, I::ItemShield, I::TreasureChestKey, I::ItemSkate, I::ItemBall}},
      {LandType::Ladder, -37913, allBut({I::Key, I::RotateStick, I::Box, I::Roller, I::Gear})},
      {LandType::Ice, 0, {}},
      {LandType::ParallelBars, -261440, {I::Rose, I::ItemFood, I::TreasureChestKey}},
      {LandType::SlideWay, -261439, {I::ItemWoman, I::Rose, I::ItemFood, I::TreasureChestKey}},
      {LandType::SpringBed, 0, {}},
  };
  for (const auto& c : cases) {
    ItemType mask = LGC::GetLandAllowItemTypes(c.land);
    EXPECT_EQ(static_cast<int32_t>(mask), c.mask) << LandTypeName(c.land);
    // Goes through all listed kinds, not just the allowed ones, so an extra bit fails as surely as
    // a lacking one.
    for (I k : every) {
      bool expected = std::find(c.allowed.begin(), c.allowed.end(), k) != c.allowed.end();
      EXPECT_EQ(HasAny(mask, k), expected) << LandTypeName(c.land) << " / " << ItemTypeName(k);
    }
  }
  // The move-up and parallel-bar masks.
  using L = LandType;
  // These constants are plain integers, so the combined kinds are cast before comparing. A land
  // added to one of these rules must be added to its list here.
  EXPECT_EQ(LGC::CanMoveUpLandTypes, static_cast<int32_t>(L::A | L::B | L::D));
  EXPECT_EQ(LGC::IgnoreFirstItemPrevLandTypes, static_cast<int32_t>(L::C_2 | L::ParallelBars | L::SlideWay | L::SpringBed));
  EXPECT_EQ(LGC::NextDisableParallelBarsLandTypes,
            static_cast<int32_t>(L::C_1 | L::C_2 | L::C_3 | L::Ice | L::ParallelBars | L::SlideWay | L::SpringBed));
}

// Uses the last item table because all of its 16 kinds carry a weight; an entry absent from the
// result was therefore removed by the mask.
TEST(LevelGeneratorConfig, AllowedItemFilterKeepsStoredOrder) {
  auto table = LGC::s_allItemTypeWeightObjects[10];
  EXPECT_TRUE(LGC::GetAllowItemTypesWeightObjects(table, LGC::GetLandAllowItemTypes(LandType::Ice), 1).empty());
  auto all = LGC::GetAllowItemTypesWeightObjects(table, ItemType::All, 1);
  ASSERT_EQ(all.size(), table.size());
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].type, table[i].type);
  auto bars = LGC::GetAllowItemTypesWeightObjects(table, LGC::GetLandAllowItemTypes(LandType::ParallelBars), 1);
  ASSERT_EQ(bars.size(), 2u);  // TreasureChestKey is not in the weight tables
  EXPECT_EQ(bars[0].type, ItemType::Rose);
  EXPECT_EQ(bars[1].type, ItemType::ItemFood);
  // An entry keeps its weight along with its kind.
  EXPECT_EQ(bars[1].weight, 50);
}

// Levels 33 and 34 are the edge: the distance is 15 up to and including 33, also for a negative
// level, and 40 from there on.
TEST(LevelGeneratorConfig, DistancesAndConstants) {
  EXPECT_EQ(LGC::GetTutoriaLevelNumber(), 33);
  struct Case {
    int level;
    float distance;
  } cases[] = {{-1, 15}, {1, 15}, {33, 15}, {34, 40}, {500, 40}};
  for (auto& c : cases) EXPECT_EQ(LGC::GetMaxDistance(c.level), c.distance) << c.level;
  EXPECT_EQ(LGC::GetPlaceDensity(77), 1.0f);
  EXPECT_EQ(LGC::GeMoveUpLandProbability(2), 0.5f);
}

// The seed is fixed, so the counts repeat from run to run. The item weights of level 1 stand at 2
// : 1 : 1, which gives the expected shares of a half and two quarters.
TEST(LevelGeneratorConfig, LevelOneDrawsWomenRosesAndFoodByWeight) {
  engine::Random::InitState(1);
  std::map<ItemType, int> items;
  std::map<LandType, int> lands;
  // With this many draws a share of one half has a standard deviation of about 0.003, so the
  // tolerance of 0.015 is roughly five times that.
  const int n = 30000;
  for (int i = 0; i < n; ++i) {
    ++items[framework::WeightObjectsUtil::GetLandTypeWithWeightList(LGC::GetAllItemTypeWeightObjects(1), ItemType::None)];
    if (i < 1000) ++lands[framework::WeightObjectsUtil::GetLandTypeWithWeightList(LGC::GetLandWeightObjects(1), LandType::None)];
  }
  // Exactly three keys also means that no kind without a weight was drawn and that the fallback
  // None never came up.
  EXPECT_EQ(items.size(), 3u);
  EXPECT_NEAR(items[ItemType::ItemWoman] / double(n), 0.50, 0.015);
  EXPECT_NEAR(items[ItemType::Rose] / double(n), 0.25, 0.015);
  EXPECT_NEAR(items[ItemType::ItemFood] / double(n), 0.25, 0.015);
  // The first land table gives a weight to A alone, so all 1000 draws must be A.
  EXPECT_EQ(lands, (std::map<LandType, int>{{LandType::A, 1000}}));
}

// A kind may be written as a name, as a list of names that are combined, or as the raw number:
// Rose and Key are 64 + 8 = 72.
TEST(GenerationTypes, ContentNamesReadAsKinds) {
  struct Case {
    engine::Json json;
    int32_t expected;
  } cases[] = {
      {"ItemWoman", 1}, {"All", -1}, {engine::Json::array({"Rose", "Key"}), 72}, {32768, 32768},
  };
  for (auto& c : cases) {
    engine::ReadContext ctx;
    // Reset for each case, so a Read that leaves the value untouched cannot pass with the previous
    // result.
    ItemType v = ItemType::None;
    ASSERT_TRUE(engine::FieldTraits<ItemType>::Read(c.json, v, ctx)) << c.json.dump();
    EXPECT_EQ(static_cast<int32_t>(v), c.expected) << c.json.dump();
  }
  engine::ReadContext ctx;
  LandType l = LandType::None;
  ASSERT_TRUE(engine::FieldTraits<LandType>::Read("C_2", l, ctx));
  EXPECT_EQ(l, LandType::C_2);
  EXPECT_FALSE(engine::FieldTraits<LandType>::Read("E", l, ctx)) << "an unknown name is refused";
  EXPECT_STREQ(ItemTypeName(ItemType::Gear), "Gear");
}

}  // namespace
