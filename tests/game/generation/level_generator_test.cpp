// The level builder through the real level scene: the rules of the land pass, the item pass and
// the end area checked over thousands of seeds, then the edge cases one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "generation_world.h"
#include "test_log.h"
#include "game/generation/level_generator_config.h"

namespace gentest {
// The warnings a normal build may write (a door or man forced at a land's last point, no land
// left for the treasure-chest key): declared for the test that builds levels.
inline void ExpectBuildWarnings() {
  engine::test::ExpectLog("警告：pointObjects 的最后一个点的距离小于需要创建门的距离", engine::LogType::Warning);
  engine::test::ExpectLog("警告：pointObjects 的最后一个点的距离小于需要创建 Man 的距离", engine::LogType::Warning);
  engine::test::ExpectLog("获取下一个创建宝箱钥匙的地形块索引时超出范围", engine::LogType::Warning);
}

}  // namespace gentest

using game::LevelBuildRecord;
using levelgen::LevelBuild;
using Vec = engine::Vector3;

namespace {

class LevelGeneratorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    runner_ = new levelgen::LevelRunner();
    gentest::AddStandIns(/*onlyMissing=*/true);  // the real templates where the content has them
  }
  static void TearDownTestSuite() {
    delete runner_;
    runner_ = nullptr;
  }
  void SetUp() override { gentest::ExpectBuildWarnings(); }
  static LevelBuild Build(int level, uint32_t seed, bool shapes = false) { return runner_->Build(level, seed, shapes); }
  static levelgen::LevelRunner* runner_;
};
levelgen::LevelRunner* LevelGeneratorTest::runner_ = nullptr;

bool Near(const Vec& a, const Vec& b, float eps = 0.02f) { return engine::Vec3::Distance(a, b) <= eps; }

// The warnings the builder may write in a normal build (everything else is a fault).
bool IsExpectedBuildWarning(const std::string& m) {
  static const char* known[] = {"警告：pointObjects 的最后一个点的距离小于需要创建门的距离",
                                "警告：pointObjects 的最后一个点的距离小于需要创建 Man 的距离",
                                "获取下一个创建宝箱钥匙的地形块索引时超出范围"};
  for (const char* k : known)
    if (m.rfind(k, 0) == 0) return true;
  return false;
}

// Every way a track land's start marker may sit relative to an earlier land's end marker (world
// offsets; the track runs along +Z unrotated): chained, raised by a spring, the first bar raised,
// the next bar, the land after bars, a spring bed's lift.
const Vec kChainOffsets[] = {{0, 0, 0}, {0, 2, 0}, {0, 1.9f, 0}, {0, -1.32f, 3.02f}, {0, -5.96f, 3.8f}, {0, 0.83f, 0.14f}};

struct Counts {
  int builds = 0, items = 0, keys = 0, keysWithoutDoor = 0, shields = 0, gears = 0, bLandItems = 0, ice = 0, bars = 0, companions = 0;
};

void CheckBuild(const LevelBuild& b, Counts& n) {
  const LevelBuildRecord& r = b.record;
  const std::string where = "level " + std::to_string(b.level) + " seed " + std::to_string(b.seed);
  ++n.builds;
  auto landTable = LevelGeneratorConfig::GetLandWeightObjects(b.level);
  auto itemTable = LevelGeneratorConfig::GetAllItemTypeWeightObjects(b.level);
  auto landWeight = [&](LandType k) {
    for (auto& w : landTable)
      if (w.type == k) return w.weight;
    return 0;
  };
  auto itemWeight = [&](ItemType k) {
    for (auto& w : itemTable)
      if (w.type == k) return w.weight;
    return 0;
  };

  // Lands: kinds of the level's table (A is the default and the land after bars, ice, slide
  // ways and spring beds); ice lands, and only they, are out of the track.
  ASSERT_FALSE(r.lands.empty()) << where;
  EXPECT_EQ(r.lands[0].kind, LandType::A) << where;
  EXPECT_TRUE(Near(r.lands[0].start, {0, 0, 100})) << where;
  for (size_t i = 0; i < r.lands.size(); ++i) {
    const auto& l = r.lands[i];
    EXPECT_TRUE(l.kind == LandType::A || landWeight(l.kind) > 0) << where << ": land " << i << " " << LandTypeName(l.kind);
    EXPECT_EQ(l.inTrack, l.kind != LandType::Ice) << where << ": land " << i;
    if (l.kind == LandType::Ice) ++n.ice;
    if (l.kind == LandType::ParallelBars) ++n.bars;
    if (i == 0) continue;
    // Chained end to start.
    bool chained = false;
    for (size_t j = 0; j < i && !chained; ++j)
      for (const Vec& o : kChainOffsets) chained = chained || Near(l.start, r.lands[j].end + o);
    if (l.kind == LandType::SpringBed && r.lands[i - 1].kind == LandType::SpringBed)
      chained = chained || (std::fabs(l.start.y - r.lands[i - 1].start.y - 1) < 0.02f &&
                            std::fabs(l.start.z - r.lands[i - 1].start.z - 4) < 0.02f);
    if (r.lands[i - 1].kind == LandType::Ice)
      chained = chained || Near(l.start, r.lands[i - 1].start + Vec(0, -8, 0));
    EXPECT_TRUE(chained) << where << ": land " << i << " " << LandTypeName(l.kind) << " starts at (" << l.start.x
                         << ", " << l.start.y << ", " << l.start.z << ") which follows no earlier land's end";
  }

  // Items.
  std::map<int, int> keyAt, doorAt, shieldAt, manAt;
  std::map<int, int> gearGroups;
  int treasureKeys = 0, vehiclesOrShields = 0, lastGroup = 0;
  for (size_t i = 0; i < r.items.size(); ++i) {
    const auto& it = r.items[i];
    ++n.items;
    ASSERT_GE(it.land, 0) << where;
    ASSERT_LT(it.land, static_cast<int>(r.lands.size())) << where;
    LandType landKind = r.lands[it.land].kind;
    EXPECT_TRUE(r.lands[it.land].inTrack) << where << ": an item on an ice land";
    EXPECT_NE(landKind, LandType::SpringBed) << where << ": an item on a spring bed";
    bool paired = it.kind == ItemType::Door || (it.kind == ItemType::Man && it.pair != 0);
    if (!paired) {
      EXPECT_TRUE(HasAny(LevelGeneratorConfig::GetLandAllowItemTypes(landKind), it.kind))
          << where << ": " << ItemTypeName(it.kind) << " on a land " << LandTypeName(landKind);
    }
    if (it.kind != ItemType::Door && it.kind != ItemType::TreasureChestKey && !(it.kind == ItemType::Man && it.pair)) {
      EXPECT_GT(itemWeight(it.kind), 0) << where << ": " << ItemTypeName(it.kind) << " has no weight at this level";
    }
    if (it.companion) {
      ++n.companions;
      EXPECT_TRUE(HasAny(static_cast<ItemType>(193), it.kind)) << where << ": companion " << ItemTypeName(it.kind);
    }
    if (it.land == 0) { EXPECT_GT(it.position.z - r.lands[0].start.z, 3.5f - 1e-3f) << where << ": item in the start area";
    }
    switch (it.kind) {
      case ItemType::Key: keyAt[it.pair] = static_cast<int>(i), ++n.keys; break;
      case ItemType::Door: EXPECT_EQ(doorAt.count(it.pair), 0u) << where; doorAt[it.pair] = static_cast<int>(i); break;
      case ItemType::ItemShield: shieldAt[it.pair] = static_cast<int>(i), ++n.shields, ++vehiclesOrShields; break;
      case ItemType::Man: if (it.pair) manAt[it.pair] = static_cast<int>(i); break;
      case ItemType::ItemSkate:
      case ItemType::ItemBall: ++vehiclesOrShields; break;
      case ItemType::TreasureChestKey: ++treasureKeys; break;
      case ItemType::Gear:
        ++n.gears;
        EXPECT_GE(it.gearGroup, lastGroup) << where << ": gear groups go up";
        lastGroup = it.gearGroup;
        ++gearGroups[it.gearGroup];
        break;
      default: break;
    }
    if (landKind == LandType::B && !it.companion) ++n.bLandItems;
  }
  // While a key waits, every point makes its door or nothing, so the next item after a key is its
  // door; only a key that nothing follows (the track ended first) stays without one.
  for (auto& [pair, at] : keyAt) {
    if (!doorAt.count(pair)) {
      EXPECT_EQ(at + 1, static_cast<int>(r.items.size())) << where << ": key " << pair << " has no door";
      ++n.keysWithoutDoor;
      continue;
    }
    EXPECT_EQ(at + 1, doorAt[pair]) << where << ": the item after a key is its door";
  }
  for (auto& [pair, at] : doorAt) EXPECT_TRUE(keyAt.count(pair)) << where << ": a door without its key";
  for (auto& [pair, at] : shieldAt) {
    if (!manAt.count(pair)) {
      EXPECT_EQ(at + 1, static_cast<int>(r.items.size())) << where << ": shield " << pair << " has no man";
      continue;
    }
    EXPECT_EQ(at + 1, manAt[pair]) << where << ": the item after a shield is its man";
  }
  EXPECT_LE(treasureKeys, 1) << where;
  EXPECT_LE(vehiclesOrShields, 1) << where << ": one shield, skate or ball per level";
  for (auto& [group, count] : gearGroups)
    EXPECT_TRUE(count == 1 || count == 4 || count == 9) << where << ": gear group " << group << " of " << count;

  // End area: x1 .. x10, lengths 10, 4, 6, ..., 20, one chair per unit of multiplier.
  ASSERT_TRUE(r.hasEndArea) << where;
  ASSERT_EQ(r.blocks.size(), 10u) << where;
  for (size_t i = 0; i < r.blocks.size(); ++i) {
    int m = static_cast<int>(i) + 1;
    EXPECT_EQ(r.blocks[i].multiplier, m) << where;
    EXPECT_FLOAT_EQ(r.blocks[i].length, m == 1 ? 10.0f : 2.0f * m) << where;
    EXPECT_EQ(r.blocks[i].chairs, m) << where;
  }
  EXPECT_TRUE(r.hasPlayer) << where;
  EXPECT_GE(r.totalDistance, r.maxDistance) << where << ": the track reaches its length";
}

TEST_F(LevelGeneratorTest, ThousandsOfSeedsKeepEveryRuleOfTheTrackItemsAndEndArea) {
  gentest::LogCapture log;
  Counts n;
  // Levels 1..120 (every table, the short and the long tracks), 24 seeds each.
  for (int level = 1; level <= 120; ++level)
    for (uint32_t seed = 1; seed <= 24; ++seed) {
      LevelBuild b = Build(level, seed * 7919u + static_cast<uint32_t>(level));
      ASSERT_TRUE(b.built);
      CheckBuild(b, n);
      if (HasFailure()) return;
    }
  for (const std::string& m : log.lines) EXPECT_TRUE(IsExpectedBuildWarning(m)) << "unexpected log line: " << m;
  // The sample is broad enough to have met every rule.
  EXPECT_EQ(n.builds, 2880);
  EXPECT_GT(n.keys, 50);
  EXPECT_LT(n.keysWithoutDoor * 20, n.keys) << "a key without a door is the rare end of a track";
  EXPECT_GT(n.shields, 10);
  EXPECT_GT(n.gears, 100);
  EXPECT_GT(n.ice, 20);
  EXPECT_GT(n.bars, 100);
  EXPECT_GT(n.bLandItems, 50);
  EXPECT_GT(n.companions, 100);
}

// The first build at `level` (seeds 1, 2, ...) that `want` accepts; built false when none does.
template <typename F>
LevelBuild FirstBuild(levelgen::LevelRunner* runner, int level, F want, uint32_t maxSeed = 3000) {
  for (uint32_t seed = 1; seed <= maxSeed; ++seed) {
    LevelBuild b = runner->Build(level, seed);
    if (want(b)) return b;
  }
  return {};
}

int CountKind(const LevelBuildRecord& r, LandType k) {
  return static_cast<int>(std::count_if(r.lands.begin(), r.lands.end(), [k](auto& l) { return l.kind == k; }));
}

TEST_F(LevelGeneratorTest, LevelOneIsTwoLandsAWithOnlyWomenRosesAndFood) {
  gentest::LogCapture log;
  for (uint32_t seed = 1; seed <= 100; ++seed) {
    const auto& r = Build(1, seed).record;
    // The first land A (20) already reaches the 15 of level 1, but the distance is compared from
    // the second land on: so two lands, and no raised one (a raise needs the track still short).
    ASSERT_EQ(r.lands.size(), 2u) << "seed " << seed;
    EXPECT_EQ(r.lands[0].kind, LandType::A);
    EXPECT_EQ(r.lands[1].kind, LandType::A);
    EXPECT_TRUE(Near(r.lands[1].start, r.lands[0].end));
    EXPECT_TRUE(r.springs.empty());
    for (auto& it : r.items)
      EXPECT_TRUE(it.kind == ItemType::ItemWoman || it.kind == ItemType::Rose || it.kind == ItemType::ItemFood ||
                  it.kind == ItemType::TreasureChestKey)
          << ItemTypeName(it.kind);
  }
  for (const std::string& m : log.lines) ADD_FAILURE() << "unexpected log line: " << m;
}

TEST_F(LevelGeneratorTest, RaisedLandsAreTwoHigherWithASpringBeforeTheEndOfTheLandBelow) {
  gentest::LogCapture log;
  int raised = 0, springs = 0;
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    const auto& r = Build(34, seed).record;
    springs += static_cast<int>(r.springs.size());
    for (size_t i = 1; i < r.lands.size(); ++i) {
      if (r.lands[i].start.y - r.lands[i - 1].end.y < 1.99f || !Near(Vec(r.lands[i].start.x, 0, r.lands[i].start.z), Vec(r.lands[i - 1].end.x, 0, r.lands[i - 1].end.z)))
        continue;
      if (r.lands[i - 1].kind == LandType::ParallelBars || r.lands[i].kind == LandType::ParallelBars) continue;
      ++raised;
      EXPECT_NEAR(r.lands[i].start.y - r.lands[i - 1].end.y, 2.0f, 1e-3f);
      EXPECT_TRUE(HasAny(r.lands[i].kind, LandType::A | LandType::B | LandType::D)) << LandTypeName(r.lands[i].kind);
      // Its spring stands 2.2 up and 1.45 before the end of a land below (the chain's first).
      bool spring = false;
      for (size_t j = 0; j < i; ++j)
        for (auto& s : r.springs) {
          Vec o = s.position - r.lands[j].end;
          spring = spring || (std::fabs(o.y - 2.2f) < 1e-3f && std::fabs(o.z + 1.45f) < 1e-3f &&
                              std::fabs(std::fabs(o.x) - (s.isLong ? 0.0f : 1.0f)) < 1e-3f);
        }
      EXPECT_TRUE(spring) << "seed " << seed << ": raised land " << i << " has no spring";
    }
  }
  EXPECT_GT(raised, 40) << "about half of the first lands of a long track are raised after";
  EXPECT_GE(springs, raised);
}

TEST_F(LevelGeneratorTest, AnIceLandIsOutOfTheTrackWithALongSpringBeforeItAndALandEightBelow) {
  gentest::LogCapture log;
  LevelBuild b = FirstBuild(runner_, 40, [](const LevelBuild& b) { return CountKind(b.record, LandType::Ice) > 0; });
  ASSERT_TRUE(b.built) << "no level 40 build with an ice land in 3000 seeds";
  const auto& r = b.record;
  for (size_t i = 1; i + 1 < r.lands.size(); ++i) {
    if (r.lands[i].kind != LandType::Ice) continue;
    EXPECT_FALSE(r.lands[i].inTrack);
    // The land after the ice: an A 8 below the ice's start.
    EXPECT_EQ(r.lands[i + 1].kind, LandType::A);
    EXPECT_TRUE(Near(r.lands[i + 1].start, r.lands[i].start + Vec(0, -8, 0)));
    // The track land before it carries a long spring at its end.
    const auto* before = &r.lands[i - 1];
    for (size_t j = i; j-- > 0;)
      if (r.lands[j].inTrack) {
        before = &r.lands[j];
        break;
      }
    bool spring = false;
    for (auto& s : r.springs)
      spring = spring || (s.isLong && Near(s.position, before->end + Vec(0, 2.2f, -1.45f)));
    EXPECT_TRUE(spring) << "seed " << b.seed;
    for (auto& it : r.items) EXPECT_NE(it.land, static_cast<int>(i)) << "no items on the ice";
  }
}

TEST_F(LevelGeneratorTest, BarsFollowEachOtherByTheGapAndTheLandAfterThemLiesBelow) {
  gentest::LogCapture log;
  LevelBuild b = FirstBuild(runner_, 40, [](const LevelBuild& b) {
    const auto& l = b.record.lands;
    for (size_t i = 0; i + 2 < l.size(); ++i)
      if (l[i].kind == LandType::ParallelBars && l[i + 1].kind == LandType::ParallelBars && l[i + 2].kind == LandType::A) return true;
    return false;
  });
  ASSERT_TRUE(b.built);
  const auto& l = b.record.lands;
  int pairs = 0;
  for (size_t i = 1; i < l.size(); ++i) {
    if (l[i].kind != LandType::ParallelBars) continue;
    if (l[i - 1].kind == LandType::ParallelBars) {
      ++pairs;
      EXPECT_TRUE(Near(l[i].start, l[i - 1].end + Vec(0, -1.32f, 3.02f))) << "seed " << b.seed << " bar " << i;
    } else {
      EXPECT_TRUE(Near(l[i].start, l[i - 1].end + Vec(0, 1.9f, 0))) << "the first bar is raised 1.9";
    }
    if (i + 1 < l.size() && l[i + 1].kind == LandType::A && l[i + 1].inTrack) {
      EXPECT_TRUE(Near(l[i + 1].start, l[i].end + Vec(0, -5.96f, 3.8f))) << "the trailing land";
    }
  }
  EXPECT_GT(pairs, 0);
  // The end area after bars that end the track lies 5.96 below and 3.8 beyond the last bar.
  LevelBuild last = FirstBuild(runner_, 40, [](const LevelBuild& b) { return b.record.lands.back().kind == LandType::ParallelBars; });
  ASSERT_TRUE(last.built);
  EXPECT_TRUE(Near(last.record.endAreaPosition, last.record.lands.back().end + Vec(0, -5.96f, 3.8f)));
}

TEST_F(LevelGeneratorTest, NoExtraBarsBeforeTheEndAreaWhileTheLevelHasNoBars) {
  gentest::LogCapture log;
  for (int level : {1, 8, 15})
    for (uint32_t seed = 1; seed <= 60; ++seed) {
      LevelBuild b = Build(level, seed);
      EXPECT_EQ(CountKind(b.record, LandType::ParallelBars), 0) << "level " << level << " seed " << seed;
      EXPECT_TRUE(Near(b.record.endAreaPosition, b.record.lands.back().end)) << "the end area starts at the last land's end";
    }
}

TEST_F(LevelGeneratorTest, CompanionsNeverStandOnTheObstaclesSide) {
  gentest::LogCapture log;
  int checked = 0;
  for (int level = 18; level <= 60 && checked < 200; ++level)
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      const auto& r = Build(level, seed).record;
      for (size_t i = 0; i + 1 < r.items.size(); ++i) {
        const auto& ob = r.items[i];
        const auto& c = r.items[i + 1];
        if (!c.companion || (ob.kind != ItemType::RotateStick && ob.kind != ItemType::PendulumHammer)) continue;
        if (r.lands[ob.land].kind != LandType::A) continue;  // unrotated, offset 1
        float middleX = ob.position.x - static_cast<float>(ob.side);
        int companionSide = static_cast<int>(std::lround(c.position.x - middleX));
        EXPECT_NE(companionSide, ob.side) << "level " << level << " seed " << seed;
        EXPECT_LE(std::abs(companionSide), 1);
        ++checked;
      }
    }
  EXPECT_GT(checked, 30);
}

TEST_F(LevelGeneratorTest, ItemsOnALandWithHolesStandOnItsDeckThanksToTheSameFrameProbes) {
  gentest::LogCapture log;
  // The holes of LandB, in its own frame (origin in the middle of its top): left of the line from
  // 4 to 1 before the middle, right of it from 3 to 6.5 after; the probes reach 0.5 around a point.
  auto overHole = [](float x, float z) {
    return (z > -4 - 0.45f && z < -1 + 0.45f && x < 0.1f + 0.45f) || (z > 3 - 0.45f && z < 6.5f + 0.45f && x > -0.1f - 0.45f);
  };
  int onB = 0, sides = 0;
  for (uint32_t seed = 1; seed <= 300 && onB < 150; ++seed) {
    const auto& r = Build(40, seed).record;
    for (auto& it : r.items) {
      const auto& land = r.lands[it.land];
      if (land.kind != LandType::B || it.companion) continue;
      ++onB;
      if (it.side != 0) ++sides;
      float x = it.position.x - land.start.x, z = it.position.z - (land.start.z + 10);
      EXPECT_FALSE(overHole(x, z)) << ItemTypeName(it.kind) << " over a hole at (" << x << ", " << z << "), seed " << seed;
    }
  }
  EXPECT_GT(onB, 50);
  EXPECT_GT(sides, 10) << "the probes found deck beside the line too";
}

TEST_F(LevelGeneratorTest, LevelNumbersOutsideTheTablesUseTheNearestTable) {
  gentest::LogCapture log;
  struct Row {
    int level, landTable, itemTable;
    float maxDistance;
    const char* why;
  } rows[] = {{0, 0, 0, 15, "0 uses the first tables"},
              {-7, 0, 0, 15, "a negative level uses the first tables"},
              {33, 17, 10, 15, "the last short track"},
              {34, 17, 10, 40, "the first long track"},
              {5000, 17, 10, 40, "far beyond the tables: the last ones"}};
  for (const Row& row : rows) {
    LevelBuild b = Build(row.level, 3);
    ASSERT_TRUE(b.built) << row.why;
    EXPECT_EQ(b.record.landTable, row.landTable) << row.why;
    EXPECT_EQ(b.record.itemTable, row.itemTable) << row.why;
    EXPECT_EQ(b.record.maxDistance, row.maxDistance) << row.why;
    EXPECT_EQ(b.record.blocks.size(), 10u) << row.why;
  }
  for (const std::string& m : log.lines) ADD_FAILURE() << "unexpected log line: " << m;
}

}  // namespace
