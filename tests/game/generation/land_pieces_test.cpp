// The distance activator, the end area's blocks and numbers, the spring bed's row, the bars'
// spread, and the builder's answers to bad content, each in a small world.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app_world.h"
#include "engine/core/content.h"
#include "engine/core/log.h"
#include "game/generation/end_area.h"
#include "game/generation/land.h"
#include "game/generation/level_generator.h"
#include "game/generation/level_objects_activer.h"
#include "generation_world.h"
#include "test_log.h"

using namespace engine;
using namespace engine::test;
using game::LevelObjectsActiver;

namespace {

// Spawned inactive, so an item found active later was switched on by the activator and not by its
// own starting state.
Object* Item(AppWorld& w, float z) {
  return w.Spawn(R"({"name": "Item", "active": false, "position": [0, 0, )" + std::to_string(z) +
                 R"(], "components": [{"type": "Spring"}]})");
}
// Inactive for the same reason as Item; the Land component is what AddLand takes.
Object* LandAt(AppWorld& w, float z) {
  return w.Spawn(R"({"name": "Land", "active": false, "position": [0, 0, )" + std::to_string(z) +
                 R"(], "components": [{"type": "Land", "m_landType": "A"}]})");
}

// Each row places one object at a z distance from the character and gives its expected fate. Items
// are live from 10 behind to just under 40 ahead, lands from 60 behind to just under 150 ahead;
// beyond the rear limit the object is destroyed, at or beyond the front limit it merely stays off.
TEST(LevelObjectsActiver, SwitchesByZDistanceAndDestroysWhatLiesBehind) {
  AppWorld w;
  Object* host = w.Spawn(R"({"name": "Activer", "components": [{"type": "LevelObjectsActiver"}]})");
  auto* activer = host->GetComponent<LevelObjectsActiver>();
  struct Row {
    bool land;
    float dz;
    bool active, destroyed;
    const char* why;
  } rows[] = {{false, 39.9f, true, false, "an item just inside 40 ahead"},
              {false, 40.0f, false, false, "an item 40 ahead stays off"},
              {false, -9.9f, true, false, "an item just behind is still live"},
              {false, -10.5f, false, true, "an item 10.5 behind is destroyed"},
              {true, 149.9f, true, false, "a land inside 150"},
              {true, 150.0f, false, false, "a land 150 ahead stays off"},
              {true, -10.5f, true, false, "a land 10.5 behind stays (and is active)"},
              {true, -59.9f, true, false, "a land just inside 60 behind stays"},
              {true, -60.5f, true, true, "a land 60.5 behind is destroyed"}};
  const float pz = 200;
  // A Ref reads as null once its object is destroyed, which lets the checks below ask about dead
  // objects without touching freed memory.
  std::vector<Ref<Object>> objects;
  for (const Row& r : rows) {
    Object* o = r.land ? LandAt(w, pz + r.dz) : Item(w, pz + r.dz);
    ASSERT_NE(o, nullptr);
    if (r.land) activer->AddLand(o->GetComponent<game::Land>());
    else activer->AddItem(o->GetComponent<game::Spring>());
    objects.emplace_back(o);
  }
  // Called directly with a position, so the outcome depends on neither the frame interval nor a
  // character in the scene.
  activer->CheckAll({0, 0, pz});
  for (size_t i = 0; i < std::size(rows); ++i) {
    Object* o = objects[i].get();
    ASSERT_NE(o, nullptr) << rows[i].why << ": destruction waits for the end of the frame";
    if (!rows[i].destroyed) { EXPECT_EQ(o->activeSelf(), rows[i].active) << rows[i].why; }
  }
  w.Frames(1);
  for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(objects[i].get() == nullptr, rows[i].destroyed) << rows[i].why;
  // The next pass drops the destroyed entries, and one destroyed elsewhere, without a word.
  Object::Destroy(objects[0].get());
  // Destroy takes effect at the end of a frame, so one has to pass before the activator can meet
  // the dead entry.
  w.Frames(1);
  // Counts start from zero here, so the last check covers just the pass that follows.
  Log::ResetCounts();
  activer->CheckAll({0, 0, pz});
  // Of four items one fell behind and one was destroyed by hand, leaving 2; of five lands one fell
  // behind, leaving 4.
  EXPECT_EQ(activer->itemCount(), 2u);
  EXPECT_EQ(activer->landCount(), 4u);
  EXPECT_EQ(Log::Count(LogType::Warning) + Log::Count(LogType::Error), 0);
}

TEST(LevelObjectsActiver, RunsEveryTwentiethFrameNearTheCharacterAndNotAtAllWhenSwitchedOff) {
  for (bool isUse : {true, false}) {
    AppWorld w;
    gentest::LogCapture log;
    engine::test::ExpectLog("缺少", LogType::Warning);  // the bare character names the parts it lacks
    Object* level = w.Spawn(std::string(R"({"name": "Level", "components": [{"type": "LevelObjectsActiver", "isUse": )") +
                            (isUse ? "true" : "false") +
                            R"(}], "children": [{"name": "Player", "position": [0, 0, 100], "components": [{"type": "Player"}]}]})");
    ASSERT_NE(level, nullptr);
    auto* activer = level->GetComponent<LevelObjectsActiver>();
    // The item is 20 ahead of the player at z 100, well inside the 40 limit, so its state depends
    // on isUse alone.
    Object* near = Item(w, 120);
    activer->AddItem(near->GetComponent<game::Spring>());
    w.Frames(25);  // one pass (frame 20)
    EXPECT_EQ(near->activeSelf(), isUse) << (isUse ? "switched on near the character" : "isUse off keeps the builder's state");
  }
}

// A fractional count rounds up: 10.5 gives 11 blocks, because index 10 is still below it. Zero and
// negative counts give none.
TEST(EndArea, BlocksAreMadeWhileTheirNumberIsBelowTheCount) {
  AppWorld w;
  auto tmpl = w.engine().assets().Load<Template>("EndArea");
  ASSERT_NE(tmpl, nullptr);
  struct Row {
    float count;
    size_t blocks;
    const char* why;
  } rows[] = {{10, 10, "the default: x1 .. x10"}, {10.5f, 11, "an eleventh block x11 of 22"}, {0, 0, "0: none"}, {-3, 0, "negative: none"}};
  for (const Row& r : rows) {
    InstantiateParams p;
    // The copy starts inactive so that the count can be set first; activating it is what builds
    // the blocks.
    p.active = false;
    Object* o = Object::Instantiate(*tmpl, p);
    auto* area = o->GetComponent<game::EndArea>();
    area->m_generateBlockCount = r.count;
    o->SetActive(true);
    ASSERT_EQ(area->endAreaBlocks().size(), r.blocks) << r.why;
    // z carries the end of the previous block, beginning at the entry's end, so a gap or overlap
    // fails at the block where it occurs.
    float z = area->endPoint()->end().z;
    for (size_t i = 0; i < r.blocks; ++i) {
      auto* b = area->endAreaBlocks()[i].get();
      int m = static_cast<int>(i) + 1;
      EXPECT_EQ(b->multiplier(), m) << r.why;
      // Block x1 is a special case of length 10; the others are twice their multiplier, so x2 is 4
      // long and x10 is 20.
      EXPECT_FLOAT_EQ(b->length(), m == 1 ? 10.0f : 2.0f * m) << r.why;
      EXPECT_NEAR(b->startPoint()->position().z, z, 1e-3f) << r.why << ": blocks lie end to end from the entry";
      z = b->endPoint()->position().z;
      ASSERT_EQ(b->chairs().size(), static_cast<size_t>(m)) << r.why;
      // Chairs alternate left and right, evenly from the start, one unit inside each end.
      for (int c = 0; c < m; ++c) {
        Vector3 cp = b->chairs()[c]->transform()->position();
        // Even indices sit at negative x, odd ones at positive x.
        EXPECT_EQ(cp.x < 0, c % 2 == 0) << r.why;
        EXPECT_GT(cp.z, b->startPoint()->position().z + 0.999f);
        EXPECT_LT(cp.z, b->endPoint()->position().z - 0.999f);
      }
      if (m == 1) {
        // For x1 the usable stretch runs from 1 to 9 along the block, so 80 % of it puts the
        // single chair at 1 + 0.8 x 8 = 7.4 from the start.
        float from = b->startPoint()->position().z + 1, to = b->endPoint()->position().z - 1;
        EXPECT_NEAR(b->chairs()[0]->transform()->position().z, from + 0.8f * (to - from), 1e-3f) << "x1's chair at 80 %";
      }
    }
    Object::DestroyImmediate(o);
  }
}

TEST(EndArea, TheNumberStandsCentredBehindItsSign) {
  AppWorld w;
  auto tmpl = w.engine().assets().Load<Template>("EndArea");
  Object* o = Object::Instantiate(*tmpl);
  auto* m = o->GetComponent<game::EndArea>()->endAreaBlocks()[0]->m_endAreaMultiplier.get();
  ASSERT_NE(m, nullptr);
  struct Row {
    // Glyphs are 1.5 apart and centred on zero, the sign counting as one of them: 123 makes four
    // glyphs, so the sign stands at -1.5 x 3 / 2 = -2.25.
    int value;
    std::vector<float> xs;  // sign first, then the digits
  } rows[] = {{0, {-0.75f, 0.75f}}, {7, {-0.75f, 0.75f}}, {10, {-1.5f, 0, 1.5f}}, {123, {-2.25f, -0.75f, 0.75f, 2.25f}}};
  for (const Row& r : rows) {
    m->SetNumber(r.value);
    w.Frames(1);  // the digits of the previous number go at the end of the frame
    // m_numberInstances holds digits without the sign, hence the + 1. Leftover digits from the
    // previous value would show up here too.
    ASSERT_EQ(m->m_numberInstances.size() + 1, r.xs.size()) << r.value;
    EXPECT_NEAR(m->m_multiplySign->localPosition().x, r.xs[0], 1e-4f) << r.value;
    for (size_t i = 0; i < m->m_numberInstances.size(); ++i)
      EXPECT_NEAR(m->m_numberInstances[i]->transform().localPosition().x, r.xs[i + 1], 1e-4f) << r.value;
  }
}

// Bed i of the row stands i + 1 higher and 4 x (i + 1) further on than the original, so the fifth
// is 5 up and 20 ahead. The sideways offset varies between 0.3 and 1.5, so just its range and side
// are checked.
TEST(SpringBed, RegenerateMakesARisingZigZagRowAndReplacesTheOldOne) {
  AppWorld w;
  auto tmpl = w.engine().assets().Load<Template>("LandSpringBed");
  Object* bed = Object::Instantiate(*tmpl);
  auto* sb = bed->GetComponent<game::SpringBed>();
  Vector3 p = bed->transform().position();
  auto row = sb->Regenerate();
  ASSERT_EQ(row.size(), 5u);
  for (size_t i = 0; i < row.size(); ++i) {
    Vector3 q = row[i]->transform()->position();
    float s = q.x - p.x;
    EXPECT_NEAR(q.y, p.y + (i + 1), 1e-4f);
    EXPECT_NEAR(q.z, p.z + 4.0f * (i + 1), 1e-4f);
    EXPECT_GE(std::fabs(s), 0.3f - 1e-4f);
    EXPECT_LE(std::fabs(s), 1.5f + 1e-4f);
    EXPECT_EQ(s > 0, i % 2 == 0) << "the first extra bed to the right, then alternating";
    // The new beds must follow the original directly among its siblings, in row order.
    EXPECT_EQ(row[i]->transform()->GetSiblingIndex(), bed->transform().GetSiblingIndex() + 1 + static_cast<int>(i));
  }
  // No frame is run between the second Regenerate and the check, so a destruction deferred to the
  // end of the frame would fail it.
  Ref<Object> first(row[0]->gameObject());
  auto again = sb->Regenerate();
  EXPECT_EQ(first.get(), nullptr) << "the first row is destroyed at once";
  EXPECT_EQ(again.size(), 5u);
}

// Both springs stand still until the character lands on them, then bounce their pad once and
// settle back at its rest height (a clip that ended anywhere else would leave the pad floating).
TEST(Springs, ThePadRestsUntilPlayedThenBouncesOnceAndSettles) {
  AppWorld w;
  // Spring and SpringBed start their bounce through different methods, so each case carries a
  // small function that hides the difference.
  struct Case {
    const char* tmpl;
    void (*play)(Object*);
  } cases[] = {
      {"SpringLong", [](Object* o) { o->GetComponent<game::Spring>()->Play(); }},
      {"SpringShort", [](Object* o) { o->GetComponent<game::Spring>()->Play(); }},
      {"LandSpringBed", [](Object* o) { o->GetComponent<game::SpringBed>()->PlaySpringAnimation(); }},
  };
  for (const Case& c : cases) {
    auto tmpl = w.engine().assets().Load<Template>(c.tmpl);
    ASSERT_TRUE(tmpl) << c.tmpl;
    Object* o = Object::Instantiate(*tmpl);
    Transform* pad = o->transform().Find("Pad");
    ASSERT_NE(pad, nullptr) << c.tmpl;
    const float rest = pad->localPosition().y;
    w.Seconds(0.5);
    EXPECT_NEAR(pad->localPosition().y, rest, 1e-3f) << c.tmpl << ": frozen before it is played";
    c.play(o);
    // The peak is sampled every frame, since looking only at the end would miss a pad that has
    // already come back down.
    float highest = rest;
    // One second of game time has to hold the whole bounce, including the return to rest.
    const double until = w.engine().time().time + 1.0;
    while (w.engine().time().time < until) {
      w.Frames(1);
      highest = std::max(highest, pad->localPosition().y);
    }
    EXPECT_GT(highest, rest + 0.2f) << c.tmpl << ": the pad bounces up";
    EXPECT_NEAR(pad->localPosition().y, rest, 1e-3f) << c.tmpl << ": and settles back at rest";
    Object::DestroyImmediate(o);
  }
}

TEST(ParallelBars, WidthAndRangeFollowTheSpread) {
  AppWorld w;
  auto tmpl = w.engine().assets().Load<Template>("ParallelBars2");
  Object* o = Object::Instantiate(*tmpl);
  auto* bars = o->GetComponent<game::ParallelBars>();
  EXPECT_NEAR(bars->width(), 1.2f, 1e-4f);
  // The bars are instantiated at the origin, so the limits are half the width to either side.
  EXPECT_NEAR(bars->minX(), -0.6f, 1e-4f);
  EXPECT_NEAR(bars->maxX(), 0.6f, 1e-4f);
  EXPECT_NEAR(bars->length(), bars->end()->position().z - bars->start()->position().z, 1e-4f);
  bars->SetDistanceScaleX(1.5f);
  EXPECT_NEAR(bars->width(), 1.8f, 1e-4f);
  // The spread must not be applied twice: 1.2 x 1.5 is 1.8, and multiplying again would give 2.7.
  bars->Init();
  EXPECT_NEAR(bars->width(), 1.8f, 1e-4f) << "a second Init changes nothing";
}

// A level scene whose generator names templates that are missing or broken still loads.
TEST(LevelGenerator, MissingOrBrokenTemplatesAreReportedAndTheLevelStillLoads) {
  // Two land templates are bad in different ways: BrokenLand loads but lacks its markers and path,
  // NoSuchLand does not exist. Both must be reported and skipped, while the end area and the
  // player are still made.
  AppWorld w;
  // Expected messages are declared before the scene loads, because the reports come out during
  // loading.
  engine::test::ExpectLog("cannot be loaded, that piece is left out", LogType::Error);
  engine::test::ExpectLog("has no Land with its start and end markers and its path", LogType::Error);
  engine::test::ExpectLog("those pieces are left out", LogType::Error);
  engine::test::ExpectLog("no land could be built", LogType::Error);
  engine::test::ExpectLog("indices.Count <= 0", LogType::Warning);  // no land for the treasure-chest key
  engine::test::ExpectLog("缺少", LogType::Warning);
  gentest::AddStandIn("BrokenLand", R"({"name": "BrokenLand", "components": [{"type": "Land", "m_landType": "A"}]})");
  // Listens from before the load, so the lines searched below include those written while the
  // scene is read.
  gentest::LogCapture log;
  Scene* s = w.LoadScene(R"({"objects": [{"name": "Level", "components": [{"type": "Level"}, {"type": "LevelObjectsActiver"},
      {"type": "LevelGenerator", "m_landATemplate": "template:BrokenLand", "m_landDTemplate": "template:NoSuchLand",
       "m_endAreaTemplate": "template:EndArea", "m_playerTemplate": "template:Player", "m_bgBuildTemplate": "template:BgBuild"}]}]})");
  ASSERT_NE(s, nullptr) << "the scene loads";
  auto* gen = s->FindRoot("Level")->GetComponent<game::LevelGenerator>();
  // Read with no frame run in between, so the level has to be built by the time LoadScene returns.
  const auto& r = gen->record();
  EXPECT_TRUE(r.lands.empty());
  EXPECT_TRUE(r.hasEndArea) << "the end area stands where the track would have started";
  EXPECT_TRUE(r.hasPlayer);
  // Matches on part of a line, so the surrounding wording can change without breaking the checks.
  auto has = [&](const std::string& part) {
    for (auto& l : log.lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("template \"NoSuchLand\" cannot be loaded")) << "named when the scene loads";
  EXPECT_TRUE(has("\"BrokenLand\" (m_landATemplate) has no Land with its start and end markers and its path"));
  EXPECT_TRUE(has("level 1: no land could be built"));
  // A few frames show that the level also runs without land and keeps its player.
  w.Frames(3);
  EXPECT_NE(Object::Find("Level/Player"), nullptr);
}

TEST(LevelGenerator, ADrawFromATableWithEveryKindRemovedGivesLandA) {
  auto table = LevelGeneratorConfig::GetLandWeightObjects(40);
  // The removed kinds are a set of bits; -1 has every bit set, so nothing is left and the draw has
  // to fall back on the default it is given.
  auto none = game::LevelGenerator::GetWeightObjectsWithRemovedDisableTypes(table, static_cast<LandType>(-1));
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(framework::WeightObjectsUtil::GetLandTypeWithWeightList<LandType>(none, LandType::A), LandType::A);
  // 276 is 256 + 16 + 4, three bits for three removed kinds.
  auto noBars = game::LevelGenerator::GetWeightObjectsWithRemovedDisableTypes(table, static_cast<LandType>(276));
  EXPECT_EQ(noBars.size(), 8u) << "C_1, C_3 and the bars removed, order kept";
  EXPECT_FALSE(game::LevelGenerator::HasLandTypeAndWeightGreaterZeroWithLandWeightObjects(LandType::ParallelBars, noBars));
  // Bars cannot be drawn from the table for 15 but can from the one for 16, which pins the
  // boundary on both sides.
  EXPECT_FALSE(game::LevelGenerator::HasLandTypeAndWeightGreaterZeroWithLandWeightObjects(
      LandType::ParallelBars, LevelGeneratorConfig::GetLandWeightObjects(15)));
  EXPECT_TRUE(game::LevelGenerator::HasLandTypeAndWeightGreaterZeroWithLandWeightObjects(
      LandType::ParallelBars, LevelGeneratorConfig::GetLandWeightObjects(16)));
}

}  // namespace
